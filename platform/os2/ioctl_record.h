// A view of the device calls for tests and diagnostics: every DosOpen with
// its flags and mode, and every DosDevIOCtl with the packets as the caller
// passed them and the data packet as the call left it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/os2/os2_types.h"

namespace os2 {

struct DevIOCtlCall {
    USHORT function = 0;
    USHORT category = 0;
    HFILE handle = 0;
    char letter = 0;            // drive letter of a drive handle, else 0
    std::vector<BYTE> parms;    // parameter packet as passed (its known length)
    std::vector<BYTE> dataIn;   // data packet before the call
    std::vector<BYTE> dataOut;  // data packet after the call
    USHORT result = 0;
};

struct DosOpenCall {
    std::string name;
    USHORT openFlags = 0;
    USHORT openMode = 0;
    USHORT result = 0;
};

// Called after every DosDevIOCtl or DosOpen, on the calling thread; an empty
// function stops it.
void ObserveDevIOCtl(std::function<void(const DevIOCtlCall&)> observer);
void ObserveDosOpen(std::function<void(const DosOpenCall&)> observer);

}  // namespace os2
