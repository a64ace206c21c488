/*
 * Keeps the latest stop signal in one variable, which the handler sets and the program polls and
 * clears at a moment that suits it.
 */
#include "platform/host/stop_signals.h"

#include <signal.h>

#include <initializer_list>

namespace host {
namespace {

// A handler may write this between any two instructions; a later signal replaces an earlier one.
volatile sig_atomic_t Pending = 0;
bool Caught = false;

void Keep(int signal) { Pending = signal; }

}  // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = Keep;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocking read returns and sees the signal
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    Caught = true;
}

bool StopSignalsCaught() { return Caught; }

int PendingStopSignal() { return Pending; }

int TakeStopSignal() {
    const int signal = Pending;
    Pending = 0;
    return signal;
}

}  // namespace host
