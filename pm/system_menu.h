// The system menu of the restorer's windows keeps Move, Close, Restore and
// Task manager only.
#pragma once

#include "platform/os2/win/pmwin.h"

namespace os2 {

void TrimSystemMenu(HWND window);

}  // namespace os2
