/*
 * Ends child processes and removes temporary files and folders when SIGTERM, SIGHUP or SIGINT ends
 * the program. Objects register a path or process in fixed tables of atomics, which the handler
 * can read without locks or allocation, and free the slot on release. While a deferral object
 * lives the handler only notes the signal, and the last such object raises it again. A forked
 * worker must first clear the tables it inherited.
 */
#include "SignalCleanup.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace qelprint {
namespace {

// Paths and processes have a table of this size each; with all slots taken, a further one goes
// unregistered without an error.
constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;

// kFilling marks a slot that is claimed but whose path may be half written; the handler acts on
// kArmed alone.
enum State : int { kFree, kFilling, kArmed };

struct Slot {
    std::atomic<int> state{kFree};
    RemovedOnSignal::Kind kind = RemovedOnSignal::kFile;
    char path[kPathBytes] = {};
};

std::array<Slot, kSlots> slots;
std::atomic<bool> cleaning{false};

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// Bounds the recursion, and so the stack used in the handler: each level holds a 4096-byte buffer.
// Folders nested deeper stay.
constexpr int kFolderLevels = 8;

// The entries of the folder `dir` (closed here), subfolders with theirs, by system calls only
// (readdir may allocate); links are removed, not followed.
void RemoveEntries(int dir, int levels) {
    if (dir < 0) return;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            // Step on before the checks below, so that a continue cannot meet the same entry
            // again.
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            // Each entry is first tried as a file; Linux answers EISDIR for a folder, which alone
            // leads to the descent.
            if (::unlinkat(dir, name, 0) == 0 || errno != EISDIR || levels == 0) continue;
            RemoveEntries(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW),
                          levels - 1);
            ::unlinkat(dir, name, AT_REMOVEDIR);
        }
    }
    ::close(dir);
}

// Other threads may still be writing into the folder: a few rounds.
void RemoveFolder(const char* path) {
    for (int round = 0; round < 3; ++round) {
        RemoveEntries(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW), kFolderLevels);
        // Only ENOTEMPTY is worth another round: something was added after the entries were read.
        if (::rmdir(path) == 0 || errno != ENOTEMPTY) return;
    }
}

std::array<std::atomic<pid_t>, kSlots> processes{};

// Sends SIGTERM to the registered processes and waits for them, SIGKILL after 5 s.
void EndProcesses() {
    for (auto& pid : processes)
        if (const pid_t p = pid.load(); p > 0) ::kill(p, SIGTERM);
    const timespec tick{0, 10'000'000};
    for (int waited = 0;; ++waited) {
        bool running = false;
        for (auto& pid : processes) {
            const pid_t p = pid.load();
            if (p <= 0) continue;
            // 500 ticks of 10 ms make the 5 s. From then on waitpid blocks, as SIGKILL cannot be
            // ignored.
            if (waited == 500) ::kill(p, SIGKILL);
            if (::waitpid(p, nullptr, waited >= 500 ? 0 : WNOHANG) == 0)
                running = true;
            else
                pid.store(0);
        }
        if (!running) return;
        ::nanosleep(&tick, nullptr);
    }
}

std::atomic<int> deferring{0};
std::atomic<int> pending{0};  // a signal that came while deferred

// Processes end before paths are removed, since a running one could still write into a folder
// being emptied.
void OnEndingSignal(int signal) {
    if (deferring.load() > 0) {
        pending.store(signal);
        return;
    }
    if (!cleaning.exchange(true)) {
        EndProcesses();
        for (Slot& slot : slots) {
            if (slot.state.load() != kArmed) continue;
            if (slot.kind == RemovedOnSignal::kFolder)
                RemoveFolder(slot.path);
            else
                ::unlink(slot.path);
        }
    }
    // Ends the program by the same signal once the handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void RemoveRegisteredPathsOnSignal() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);  // one cleaning at a time
    for (int s : kSignals) {
        struct sigaction old {};
        // A signal the caller ignores (nohup) stays ignored.
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
}

void PrepareWorkerSignals(pid_t parent) {
    // After a fork these entries are copies of the parent's: they are forgotten, not acted on, or
    // the worker's end would remove the parent's files and signal its other children.
    for (Slot& slot : slots) slot.state.store(kFree);
    for (auto& pid : processes) pid.store(0);
    deferring.store(0);
    pending.store(0);
    ::signal(SIGINT, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    ::sigaction(SIGTERM, &action, nullptr);
    struct sigaction old {};
    if (::sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &action, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::raise(SIGTERM);  // the parent ended before the line above
}

EndedOnSignal::EndedOnSignal(pid_t pid) {
    for (int i = 0; i < kSlots; ++i) {
        pid_t expected = 0;
        // Zero means free, so swapping 0 for the pid claims the slot in one step, even with
        // several threads registering.
        if (processes[i].compare_exchange_strong(expected, pid)) {
            slot_ = i;
            return;
        }
    }
}

EndedOnSignal::~EndedOnSignal() { Release(); }

void EndedOnSignal::Release() {
    if (slot_ < 0) return;
    // Keeps the handler from signalling a process number the system may have given to another
    // process since.
    processes[static_cast<std::size_t>(slot_)].store(0);
    slot_ = -1;
}

RemovedOnSignal::RemovedOnSignal(const std::filesystem::path& path, Kind kind) {
    const std::string& text = path.native();
    // The longest path that fits has 4095 bytes, leaving one for the closing zero.
    if (text.size() >= kPathBytes) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        slots[i].kind = kind;
        std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
        // Armed last, once kind and path are whole, as a signal may come between any two of these
        // lines.
        slots[i].state.store(kArmed);
        slot_ = i;
        return;
    }
}

RemovedOnSignal::~RemovedOnSignal() { Release(); }

SignalsDeferred::SignalsDeferred() { deferring.fetch_add(1); }

SignalsDeferred::~SignalsDeferred() {
    // Deferrals nest: with two alive, the first to go takes the count from 2 to 1 and does
    // nothing, the second finds 1 and raises the noted signal. Of several signals noted, the
    // latest is raised.
    if (deferring.fetch_sub(1) == 1)
        if (const int signal = pending.exchange(0); signal != 0) ::raise(signal);
}

void RemovedOnSignal::Release() {
    if (slot_ < 0) return;
    // Only forgets the path; what it names stays on disk.
    slots[static_cast<std::size_t>(slot_)].state.store(kFree);
    slot_ = -1;
}

}  // namespace qelprint
