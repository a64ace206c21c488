// Start-up of the window restorer: the command line into the option state,
// the scratch text area, the restore worker, the main dialog run modally,
// and the exit code FirstError | CancelRequested (or the one a stop from
// outside asked for).
#pragma once

namespace os2 {

// Runs the restorer and returns its exit code; the worker and print threads
// may still be running when it returns.
int RunRestorer(int argc, char** argv);

}  // namespace os2

// The entry point kova-stub calls: runs the restorer and ends the process
// with its exit code, whatever the other threads are doing.
int Os2Main(int argc, char** argv);
