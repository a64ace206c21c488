// The signals that stop a program from outside: Ctrl-C on a terminal (SIGINT),
// a kill (SIGTERM), the terminal going away (SIGHUP). Once caught they are
// kept instead of ending the process, so that the program can put its
// devices and the terminal back and say what it left behind.
#pragma once

namespace host {

// Catches the three signals from here on. A blocking key read then returns
// as if the input ended, and the caller asks PendingStopSignal.
void CatchStopSignals();
bool StopSignalsCaught();

// The signal caught and not yet taken, or 0.
int PendingStopSignal();
// Takes the pending signal (0 when none): it is then no longer pending.
int TakeStopSignal();

}  // namespace host
