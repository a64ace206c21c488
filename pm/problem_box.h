// The box that tells the user why the image cannot be restored (dialog
// 4103): one line of the restorer's own and OK. The image's texts may be the
// damaged part, so nothing in it comes from the message table.
#pragma once

#include "platform/os2/win/pmwin.h"

namespace os2 {

// Runs the box modally on the calling thread, owned by `owner`.
void ShowProblem(HWND owner, const char* text);

MRESULT ProblemBoxProc(HWND dialog, USHORT message, MPARAM mp1, MPARAM mp2);

}  // namespace os2
