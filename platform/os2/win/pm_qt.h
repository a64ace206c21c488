// For tests and demonstrations only: the Qt side of a window. The restorer never includes
// this; it speaks only the window calls of pmwin.h.
#pragma once

#include <QMenu>
#include <QWidget>

#include "platform/os2/win/pm_types.h"

namespace pmwin {

// The widget that shows a window, or null.
QWidget* WidgetOf(HWND hwnd);
// The dialog's background as the next copy to the screen would show it.
QImage SurfaceImage(HWND hwnd);
// Sends from other threads now waiting on the window.
size_t PendingSends(HWND hwnd);
// The system menu as the dialog would offer it.
bool FillSystemMenu(HWND dialog, QMenu& menu);

}  // namespace pmwin
