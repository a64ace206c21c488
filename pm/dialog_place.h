// Where the restorer's small dialogs open: centred over the main window, as desktop
// dialogs do, instead of at their templates' places near the screen's lower left.
#pragma once

#include "platform/os2/win/pmwin.h"

namespace os2 {

// Moves `dialog` so that its middle is the main window's middle, kept on the screen.
// Without a main window it stays where its template puts it.
void CenterOverMainWindow(HWND dialog);

}  // namespace os2
