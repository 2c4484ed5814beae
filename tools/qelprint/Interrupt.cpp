#include "Interrupt.h"

#include <atomic>

namespace qelprint {
namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnInterrupt(int) { requested.store(true); }

}  // namespace

InterruptRequest::InterruptRequest() {
    requested.store(false);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the library's reads and writes whole; the reset lets a second
    // signal end a process that does not stop.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
}

InterruptRequest::~InterruptRequest() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool InterruptRequest::Requested() { return requested.load(); }

}  // namespace qelprint
