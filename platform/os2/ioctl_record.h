// A view of every DosDevIOCtl call for tests and diagnostics: the packets as
// the caller passed them and the data packet as the call left it.
#pragma once

#include <functional>
#include <vector>

#include "platform/os2/os2_types.h"

namespace os2 {

struct DevIOCtlCall {
    USHORT function = 0;
    USHORT category = 0;
    HFILE handle = 0;
    char letter = 0;              // drive letter of a drive handle, else 0
    std::vector<BYTE> parms;      // parameter packet as passed (its known length)
    std::vector<BYTE> dataIn;     // data packet before the call
    std::vector<BYTE> dataOut;    // data packet after the call
    USHORT result = 0;
};

// Called after every DosDevIOCtl, on the calling thread; an empty function stops it.
void ObserveDevIOCtl(std::function<void(const DevIOCtlCall&)> observer);

}  // namespace os2
