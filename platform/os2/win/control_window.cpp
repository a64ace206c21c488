/*
 * Ties a control window to its Qt widget and keeps the widget's geometry, measured from the top,
 * in step with the stored window position, measured from the bottom.
 */
#include "platform/os2/win/controls.h"

#include "platform/os2/win/pm_types.h"

namespace pmwin {

void ControlWindow::Bind(QWidget* widget) { widget_ = widget; }

void ControlWindow::Place(const RECTL& rect, int parentHeight) {
    const int width = rect.xRight - rect.xLeft;
    const int height = rect.yTop - rect.yBottom;
    // In a parent 200 high, a rectangle with yTop 50 puts the widget's top at 150.
    if (widget_) widget_->setGeometry(rect.xLeft, parentHeight - rect.yTop, width, height);
    SWP swp = Position();
    swp.x = static_cast<SHORT>(rect.xLeft);
    swp.y = static_cast<SHORT>(rect.yBottom);
    swp.cx = static_cast<SHORT>(width);
    swp.cy = static_cast<SHORT>(height);
    StorePosition(swp);
}

}  // namespace pmwin
