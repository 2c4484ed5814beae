/*
 * Keeps a fixed table of paths and removes those still registered when an ending signal arrives.
 * Objects of RemovedOnSignal claim and free slots from normal code, while OnEndingSignal reads the
 * same slots from the handler; the atomic state of each slot is what keeps the two apart.
 * SignalsDeferred makes the handler only note the signal, which is raised again when the last such
 * object goes.
 */
#include "SignalCleanup.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace qelprint {
namespace {

// The 65th path held at one time finds no slot, and a path may have 4095 bytes before its
// terminator.
constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;

// kFilling marks a slot that is claimed but whose path is incomplete: other threads pass it over
// and the handler leaves it alone.
enum State : int { kFree, kFilling, kArmed };

struct Slot {
    std::atomic<int> state{kFree};
    RemovedOnSignal::Kind kind = RemovedOnSignal::kFile;
    char path[kPathBytes] = {};
};

std::array<Slot, kSlots> slots;
// Never reset, so the removal runs once in the life of the process.
std::atomic<bool> cleaning{false};

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// The entries of a folder, by system calls only (readdir may allocate).
void RemoveEntries(const char* path) {
    // With O_NOFOLLOW a symbolic link put in the folder's place is not opened, and its target
    // keeps its files.
    const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dir >= 0) {
        alignas(8) char buffer[8192];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                // Without AT_REMOVEDIR this removes no subfolder; one that is there makes the
                // rmdir fail.
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                    ::unlinkat(dir, name, 0);
            }
        }
        ::close(dir);
    }
}

// Other threads may still be writing into the folder: a few rounds.
void RemoveFolder(const char* path) {
    for (int round = 0; round < 3; ++round) {
        RemoveEntries(path);
        // Only ENOTEMPTY is worth another round: a file may have appeared since the entries were
        // read.
        if (::rmdir(path) == 0 || errno != ENOTEMPTY) return;
    }
}

std::atomic<int> deferring{0};
// Holds one signal number, the latest to come; 0 means none.
std::atomic<int> pending{0};  // a signal that came while deferred

// The signal is blocked while its own handler runs, so the one raised at the end waits until the
// return and then meets the default action.
void OnEndingSignal(int signal) {
    if (deferring.load() > 0) {
        pending.store(signal);
        return;
    }
    if (!cleaning.exchange(true)) {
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

RemovedOnSignal::RemovedOnSignal(const std::filesystem::path& path, Kind kind) {
    const std::string& text = path.native();
    if (text.size() >= kPathBytes) return;
    for (int i = 0; i < kSlots; ++i) {
        // Set anew for each slot, because a failed exchange overwrites it with the state it found.
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        slots[i].kind = kind;
        std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
        // Arming comes last, when kind and path are complete; earlier, the handler could remove a
        // cut-off path.
        slots[i].state.store(kArmed);
        slot_ = i;
        return;
    }
}

// Frees the slot only; the file or folder itself stays on disk.
RemovedOnSignal::~RemovedOnSignal() { Release(); }

SignalsDeferred::SignalsDeferred() { deferring.fetch_add(1); }

SignalsDeferred::~SignalsDeferred() {
    // fetch_sub gives the count before the subtraction, so 1 means this was the last one. The
    // count is then 0 and the raised signal goes through to the removal.
    if (deferring.fetch_sub(1) == 1)
        if (const int signal = pending.exchange(0); signal != 0) ::raise(signal);
}

void RemovedOnSignal::Release() {
    if (slot_ < 0) return;
    // A second call does nothing, as slot_ is -1 by then; otherwise it could free a slot that
    // another object has since taken.
    slots[static_cast<std::size_t>(slot_)].state.store(kFree);
    slot_ = -1;
}

}  // namespace qelprint
