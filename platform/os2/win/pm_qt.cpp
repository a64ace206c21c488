/*
 * Looks each handle up afresh and answers null, an empty image or 0 when no fitting window is
 * found.
 */
#include "platform/os2/win/pm_qt.h"

#include "platform/os2/win/dialog_window.h"
#include "platform/os2/win/surface.h"
#include "platform/os2/win/window.h"

namespace pmwin {

QWidget* WidgetOf(HWND hwnd) {
    auto w = Registry::Find(hwnd);
    return w ? w->Widget() : nullptr;
}

QImage SurfaceImage(HWND hwnd) {
    auto dialog = FindAs<DialogWindow>(hwnd);
    if (!dialog) return {};
    auto surface = dialog->SurfaceRef();
    std::lock_guard lock(surface->mutex);
    // Copied under the lock, so later drawing cannot change the image returned.
    return surface->Image().copy();
}

size_t PendingSends(HWND hwnd) {
    auto w = Registry::Find(hwnd);
    return w ? w->PendingCount() : 0;
}

}  // namespace pmwin
