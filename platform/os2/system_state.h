// Settings of the control program that have no effect on Linux but that a
// program sets and a test may look at.
#pragma once

#include <atomic>

#include "platform/os2/os2_types.h"

namespace os2 {

// The last DosError argument (FERR_ENABLEHARDERR until a call changes it).
extern std::atomic<USHORT> HardErrorSetting;

}  // namespace os2
