// Opening the target drive for direct access and telling whether its medium
// already has the image's format.
#pragma once

#include "platform/os2/os2_types.h"

namespace os2 {

// Answers 0 (the medium has the image's format), 1 (another format, or no
// usable answer), 2 (the medium cannot be read; formatting is switched on),
// 15 (invalid letter), 21 (not ready), 107 (not the letter its drive is used
// as, or B: is a second letter), 991 (the medium is not removable), or the
// open's own failure code.
USHORT OpenTargetDrive(const char* driveName);

// Unlocks and closes the target drive; nothing when no drive is open.
void ReleaseDrive();

}  // namespace os2
