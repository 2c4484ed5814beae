// What qelprint leaves on disk while it works (its private folder, a copy being written beside
// the output) holds patient data. A signal that ends the program (SIGTERM, SIGHUP, SIGINT)
// removes it first and then ends the program by that signal as before, so the exit status
// still tells which. SIGKILL cannot be caught: what it can leave is in docs/qelprint.md.
#pragma once

#include <filesystem>

namespace qelprint {

// Installs the handlers; once, before the first path is registered.
void RemoveRegisteredPathsOnSignal();

// A path removed when such a signal arrives while the object lives: a file, or a folder with
// the files in it (one level: the library writes no subfolders). The handler may only make
// system calls, so the path is kept in a fixed slot; when all are taken the path is not
// registered.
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
