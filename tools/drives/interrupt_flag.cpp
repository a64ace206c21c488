/*
 * Records SIGINT and SIGTERM in one process-wide flag that a running operation polls.
 */
#include "tools/drives/interrupt_flag.h"

#include <csignal>

namespace tools {
namespace {

std::atomic<bool> raised{false};
// A signal handler may touch an atomic only if it is lock-free.
static_assert(std::atomic<bool>::is_always_lock_free);

// There is one set of saved actions, so two InterruptFlags must not be alive at once.
struct sigaction previousInt, previousTerm;

extern "C" void OnSignal(int) { raised.store(true); }

}  // namespace

InterruptFlag::InterruptFlag() {
    raised.store(false);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;  // a drive call in progress finishes its track
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

InterruptFlag::~InterruptFlag() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

const std::atomic<bool>* InterruptFlag::Flag() const { return &raised; }
bool InterruptFlag::Raised() const { return raised.load(); }

}  // namespace tools
