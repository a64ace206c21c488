// What accessibility tools learn of a value a program draws itself (a progress bar painted
// with Gpi calls on a dialog's background): not a call of Presentation Manager, which had no
// such tools, but of this window system, so that a screen reader can read the bar.
#pragma once

#include "platform/os2/win/pm_types.h"

// Shows accessibility tools a progress bar over `area` of dialog `hwnd` (window
// coordinates, origin lower left) standing at `percent` (0 to 100); they read it as
// "42 %". Any thread; the change reaches them once the window thread has handled its
// queue. FALSE when `hwnd` is no dialog.
BOOL WinSetAccessibleProgress(HWND hwnd, const RECTL* area, LONG percent);
