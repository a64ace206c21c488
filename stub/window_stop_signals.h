// The stop signals in the window program: an interrupt, a kill or a hang-up
// (sent to the program, or to the self-restoring file, which passes it on)
// must not end the program while it writes a diskette. Each one caught is
// handed to `onStop` on a thread of its own, which asks the restorer to quit
// the way its Quit button does.
#pragma once

namespace stub {

void WatchStopSignals(void (*onStop)(int signal));

}  // namespace stub
