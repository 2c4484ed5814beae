#include "Interrupt.h"

#include <signal.h>

#include <atomic>

namespace qelprint {
namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
struct sigaction beforeInt {
}, beforeTerm{};  // for the second signal

extern "C" void OnInterrupt(int signal) {
    if (!requested.exchange(true)) return;
    // Blocked while this handler runs: the earlier handler takes it once this one returns.
    ::sigaction(signal, signal == SIGINT ? &beforeInt : &beforeTerm, nullptr);
    ::raise(signal);
}

}  // namespace

InterruptRequest::InterruptRequest() {
    requested.store(false);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the library's reads and writes whole.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, nullptr, &oldInt_);
    sigaction(SIGTERM, nullptr, &oldTerm_);
    beforeInt = oldInt_;
    beforeTerm = oldTerm_;
    if (oldInt_.sa_handler != SIG_IGN) sigaction(SIGINT, &action, nullptr);
    if (oldTerm_.sa_handler != SIG_IGN) sigaction(SIGTERM, &action, nullptr);
}

InterruptRequest::~InterruptRequest() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool InterruptRequest::Requested() { return requested.load(); }

}  // namespace qelprint
