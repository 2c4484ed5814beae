#include "WorkerProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>

#include "core/Errors.h"

namespace qelprint {
using namespace qelecg;
namespace {

// The whole of size bytes through read or write, whatever pieces the pipe takes them in;
// false when the other end is gone.
template <typename Byte, typename Transfer>
bool Whole(int fd, Byte* at, std::size_t size, Transfer transfer) {
    while (size > 0) {
        const ssize_t n = transfer(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    return Whole(fd, static_cast<char*>(data), size, ::read);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    return Whole(fd, static_cast<const char*>(data), size, ::write);
}

// An outcome on the pipe: ok (1 byte), the sizes of detail and notes (4 bytes each), the texts.
std::string Encode(const JobOutcome& o) {
    std::string message(9, '\0');
    message[0] = o.ok ? 1 : 0;
    const std::uint32_t sizes[2] = {static_cast<std::uint32_t>(o.detail.size()),
                                    static_cast<std::uint32_t>(o.notes.size())};
    ::memcpy(&message[1], sizes, sizeof sizes);
    return message + o.detail + o.notes;
}

// The worker's life: a job for each number read, its outcome written back, until the input
// ends. It leaves by _exit, so nothing of the parent's (atexit, static objects, test
// harnesses) runs twice.
[[noreturn]] void Serve(const WorkerProcess::Job& job, int in, int out) {
    ::signal(SIGPIPE, SIG_IGN);  // a parent gone is seen as a failed write
    for (std::uint64_t n; ReadAll(in, &n, sizeof n);) {
        JobOutcome o;
        try {
            o = job(static_cast<std::size_t>(n));
        } catch (...) {
            o = {false, "an unexpected error", ""};
        }
        const std::string message = Encode(o);
        if (!WriteAll(out, message.data(), message.size())) break;
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace

WorkerProcess::WorkerProcess(const Job& job, const std::string& scratch,
                             const std::vector<int>& siblings) {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0)
        throw OutputError(std::string("cannot start a worker: ") + ::strerror(errno));
    if (::pipe2(up, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(down[0]), ::close(down[1]);
        throw OutputError(std::string("cannot start a worker: ") + ::strerror(error));
    }
    // What is buffered now would otherwise be written by the worker as well.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        PrepareWorkerSignals(parent);
        ::close(down[1]);
        ::close(up[0]);
        for (int fd : siblings) ::close(fd);
        ::setenv("TMPDIR", scratch.c_str(), 1);
        Serve(job, down[0], up[1]);
    }
    const int error = errno;
    ::close(down[0]);
    ::close(up[1]);
    toWorker_ = down[1];
    fromWorker_ = up[0];
    if (pid_ > 0) endedOnSignal_.emplace(pid_);
    if (pid_ < 0) {
        Close();
        ::close(fromWorker_);
        throw OutputError(std::string("cannot start a worker: ") + ::strerror(error));
    }
}

WorkerProcess::~WorkerProcess() {
    Close();
    if (pid_ > 0) Died();
    ::close(fromWorker_);
}

void WorkerProcess::Give(std::size_t job) {
    const std::uint64_t n = job;
    // A worker that died before reading is seen by Read; SIGPIPE is not wanted for it.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    WriteAll(toWorker_, &n, sizeof n);
    ::sigaction(SIGPIPE, &old, nullptr);
}

void WorkerProcess::Close() {
    if (toWorker_ >= 0) ::close(toWorker_);
    toWorker_ = -1;
}

std::optional<JobOutcome> WorkerProcess::Read() {
    char head[9];
    if (!ReadAll(fromWorker_, head, sizeof head)) return std::nullopt;
    std::uint32_t sizes[2];
    ::memcpy(sizes, head + 1, sizeof sizes);
    JobOutcome o;
    o.ok = head[0] != 0;
    o.detail.resize(sizes[0]);
    o.notes.resize(sizes[1]);
    if (!ReadAll(fromWorker_, o.detail.data(), o.detail.size()) ||
        !ReadAll(fromWorker_, o.notes.data(), o.notes.size()))
        return std::nullopt;
    return o;
}

std::string WorkerProcess::Died() {
    endedOnSignal_.reset();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::sigabbrev_np(signal);
        return name != nullptr ? std::string("killed by SIG") + name
                               : "killed by signal " + std::to_string(signal);
    }
    return "exited with code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace qelprint
