// Ctrl-C (SIGINT) and SIGTERM turned into a request to stop, for work that must end cleanly.
#pragma once

#include <csignal>

namespace qelprint {

// While an object lives, the first SIGINT or SIGTERM only sets a flag that Requested() reads;
// a second one goes to the handler that was there before (RemoveRegisteredPathsOnSignal's:
// the workers ended, the files removed, the process ended by the signal). A signal that was
// ignored stays ignored. The previous handlers come back when the object goes. One object at a
// time.
class InterruptRequest {
public:
    InterruptRequest();
    ~InterruptRequest();
    InterruptRequest(const InterruptRequest&) = delete;
    InterruptRequest& operator=(const InterruptRequest&) = delete;

    static bool Requested();

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

}  // namespace qelprint
