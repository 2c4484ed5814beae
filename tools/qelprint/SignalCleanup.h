// What qelprint leaves on disk while it works (its private folder, a copy being written beside
// the output) holds patient data. A signal that ends the program (SIGTERM, SIGHUP, SIGINT)
// ends its registered worker processes, removes those files and then ends the program by that
// signal as before, so the exit status still tells which. SIGKILL cannot be caught: what it can
// leave is in docs/qelprint.md.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace qelprint {

// Installs the handlers; once, before the first path is registered.
void RemoveRegisteredPathsOnSignal();

// In a process just forked to work for this one: forgets what the parent registered, ignores
// SIGINT (the parent decides what a Ctrl-C ends), lets SIGTERM, and SIGHUP unless it is
// ignored, remove what this process registers and end it, and has the kernel send it SIGTERM
// when the parent ends, however that ends.
void PrepareWorkerSignals(pid_t parent);

// A path removed when such a signal arrives while the object lives: a file, or a folder with
// what is in it (eight levels of folders at most). The handler may only make system calls, so
// the path is kept in a fixed slot; when all are taken the path is not registered.
class RemovedOnSignal {
public:
    enum Kind { kFile, kFolder };
    RemovedOnSignal(const std::filesystem::path& path, Kind kind);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    // The path is no longer removed on a signal (it was renamed, removed or is to be kept).
    void Release();

private:
    int slot_ = -1;
};

// A process ended when such a signal arrives while the object lives, before any path is
// removed: sent SIGTERM and waited for (SIGKILL after 5 s), so that it writes nothing more.
class EndedOnSignal {
public:
    explicit EndedOnSignal(pid_t pid);
    ~EndedOnSignal();
    EndedOnSignal(const EndedOnSignal&) = delete;
    EndedOnSignal& operator=(const EndedOnSignal&) = delete;

    // The process is no longer ended on a signal (it is about to be waited for).
    void Release();

private:
    int slot_ = -1;
};

// While one of these lives, in any thread, an ending signal waits: it takes effect (removal,
// then the end) when the last one goes. For steps that must not be cut half-way.
class SignalsDeferred {
public:
    SignalsDeferred();
    ~SignalsDeferred();
    SignalsDeferred(const SignalsDeferred&) = delete;
    SignalsDeferred& operator=(const SignalsDeferred&) = delete;
};

}  // namespace qelprint
