// The yes-or-no question made of two texts of the message table (dialog
// 4099): stopping a restore, replacing an existing print file.
#pragma once

#include <cstdint>

#include "platform/os2/win/pmwin.h"

namespace os2 {

// Pairs of texts 2k and 2k + 1.
inline constexpr uint16_t ConfirmStopWriting = 30;  // texts 60 and 61
inline constexpr uint16_t ConfirmReplaceFile = 31;  // texts 62 and 63

// Runs the question modally on the calling thread, owned by `owner`: 1 for
// Yes, 0 for No, the cancel command, or a dialog that cannot be made.
uint16_t AskConfirmation(HWND owner, uint16_t pair);

MRESULT ConfirmDialogProc(HWND dialog, USHORT message, MPARAM mp1, MPARAM mp2);

}  // namespace os2
