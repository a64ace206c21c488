// How the text restorer ends when it is stopped from outside or its input
// ends: Ctrl-C, a kill or hang-up signal, or the end of the keyboard input at
// a prompt. The drive gets its own parameters back as at the normal end, the
// user is told what was left behind, a half image file is removed, and the
// terminal is put back as the process ends.
#pragma once

#include "platform/dos/interrupts.h"

namespace dos {

// The break handler the restorer installs at start (SetBreakHandler).
[[noreturn]] void EndOnBreak(BreakReason reason, int signal);

}  // namespace dos
