#include "printmodel/PreviewCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "printmodel/OutputFiles.h"
#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

[[noreturn]] void CannotStart(std::string_view program, const std::string& reason) {
    throw QelError(QELPRT_E_OUTPUT,
                   "cannot start the preview command " + std::string(program) + ": " + reason);
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// Searched here rather than in the child, which may only make async-signal-safe calls.
std::string FindProgram(const std::string& name) {
    if (name.empty()) CannotStart("\"\"", std::generic_category().message(ENOENT));
    if (name.find('/') != std::string::npos) return name;
    const char* env = getenv("PATH");
    std::string_view path = env != nullptr && *env != '\0' ? std::string_view(env) : kDefaultPath;
    bool foundButNotExecutable = false;
    while (true) {
        const std::size_t colon = path.find(':');
        std::string dir(path.substr(0, colon));
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        if (access(candidate.c_str(), F_OK) == 0) foundButNotExecutable = true;
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    CannotStart(name, std::generic_category().message(foundButNotExecutable ? EACCES : ENOENT));
}

// In the forked children: async-signal-safe calls only.
void WriteError(int fd, int error) {
    while (write(fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// 0 at end of file (the writers are gone), else the error read.
int ReadError(int fd) {
    int error = 0;
    ssize_t got;
    while ((got = read(fd, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == 0) return 0;
    return got == static_cast<ssize_t>(sizeof error) ? error : EIO;
}

[[noreturn]] void Exec(int toParent, const char* program, char* const* argv) {
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &defaults, nullptr);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0 && devNull != STDIN_FILENO) {
        dup2(devNull, STDIN_FILENO);
        close(devNull);
    }
    // The host's descriptors stay with the host; the pipes close at exec and so tell success.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execv(program, argv);
    WriteError(toParent, errno);
    _exit(127);
}

// The intermediate child: starts the program in a grandchild and ends as soon as that has
// run exec, leaving the program to init. A grandchild whose exec failed it reaps itself, so
// that a failure leaves no zombie either.
[[noreturn]] void RunDetached(int toHost, const char* program, char* const* argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        WriteError(toHost, errno);
        _exit(1);
    }
    const pid_t grandchild = fork();
    if (grandchild < 0) {
        WriteError(toHost, errno);
        _exit(1);
    }
    if (grandchild == 0) Exec(fds[1], program, argv);
    close(fds[1]);
    const int error = ReadError(fds[0]);
    if (error != 0) {
        while (waitpid(grandchild, nullptr, 0) < 0 && errno == EINTR) {
        }
        WriteError(toHost, error);
        _exit(1);
    }
    _exit(0);
}

}  // namespace

std::vector<std::string> SplitCommandWords(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : command) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        throw QelError(QELPRT_E_OUTPUT, "cannot start the preview command " + std::string(command) +
                                            ": a double quote is not closed");
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

void StartPreviewCommand(std::string_view command, const std::string& file) {
    std::vector<std::string> words = SplitCommandWords(command);
    if (words.empty()) return;
    const std::string program = FindProgram(words.front());
    words.push_back(file);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        CannotStart(words.front(), std::generic_category().message(errno));
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);

    const pid_t child = fork();
    if (child < 0) CannotStart(words.front(), std::generic_category().message(errno));
    if (child == 0) RunDetached(writeEnd.get(), program.c_str(), argv.data());
    writeEnd.Reset();

    // The intermediate child ends as soon as the program runs. ECHILD: the host ignores
    // SIGCHLD or reaps children itself, and then there is nothing left to collect.
    const int error = ReadError(readEnd.get());
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (error != 0) CannotStart(words.front(), std::generic_category().message(error));
}

void PreviewOrTakeBack(std::string_view command, std::vector<std::string>& paths) {
    try {
        StartPreviewCommand(command, paths.front());
    } catch (...) {
        RemoveOutputFiles(paths);
        paths.clear();
        throw;
    }
}

}  // namespace qelprt
