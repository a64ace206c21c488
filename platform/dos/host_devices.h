// The machine's devices on this computer: the terminal (or a pipe) as the
// keyboard and screen, the speaker's tones, the parallel ports.
#pragma once

#include "platform/dos/machine.h"

namespace dos {

void AttachHostDevices(Machine::Parts& parts);

}  // namespace dos
