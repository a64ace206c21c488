// The question for the name of a file to print to (dialog 4097), asked when
// the default printer is connected to "FILE".
#pragma once

#include <cstdint>

#include "platform/os2/win/pmwin.h"

namespace os2 {

// The creation parameter of the dialog: the caller's buffer and its
// capacity, NUL included.
struct FileNameRequest {
    uint16_t Size = sizeof(FileNameRequest);
    char* Buffer = nullptr;
    uint16_t Capacity = 0;
};

// Result 1: the buffer holds the name as typed (at most capacity - 1
// characters); 0: the user gave up and the buffer is unchanged.
MRESULT FileNameDialogProc(HWND dialog, USHORT message, MPARAM mp1, MPARAM mp2);

}  // namespace os2
