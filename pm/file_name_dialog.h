// The question for the name of a file to print to (dialog 4097), asked when
// the default printer is connected to "FILE".
#pragma once

#include <cstdint>

#include "platform/os2/win/pmwin.h"

namespace os2 {

// The field takes a whole path, in characters.
inline constexpr uint16_t FileNameLength = 260;
// The most bytes such a name takes in UTF-8 (code page 850's characters take
// up to three each), with its NUL.
inline constexpr uint16_t FileNameBufferSize = FileNameLength * 3 + 1;

// The creation parameter of the dialog: the caller's buffer and its
// capacity, NUL included.
struct FileNameRequest {
    uint16_t Size = sizeof(FileNameRequest);
    char* Buffer = nullptr;
    uint16_t Capacity = 0;
};

// Result 1: the buffer holds the name as typed, in UTF-8 as the host names
// its files (at most FileNameLength characters); 0: the user gave up, or the
// name cannot be written (a character the field could not hand over, which
// it gives as a control character, or a name beyond the capacity: the log
// says so), and the buffer is unchanged.
MRESULT FileNameDialogProc(HWND dialog, USHORT message, MPARAM mp1, MPARAM mp2);

}  // namespace os2
