/*
 * Holds the pixel image, converts rectangles between bottom-up window and top-down Qt coordinates,
 * and gathers invalid rectangles into one bounding rectangle until TakeInvalid collects it. A new
 * surface starts wholly invalid.
 */
#include "platform/os2/win/surface.h"

namespace pmwin {

Surface::Surface(int width, int height, qreal devicePixelRatio, QRgb fill)
    : image_(qRound(width * devicePixelRatio), qRound(height * devicePixelRatio),
             QImage::Format_ARGB32_Premultiplied),
      width_(width),
      height_(height),
      invalid_(0, 0, width, height) {
    image_.setDevicePixelRatio(devicePixelRatio);
    image_.fill(fill);
}

QRect Surface::ToQt(const RECTL& rcl) const {
    const LONG left = std::min(rcl.xLeft, rcl.xRight);
    const LONG right = std::max(rcl.xLeft, rcl.xRight);
    const LONG bottom = std::min(rcl.yBottom, rcl.yTop);
    const LONG top = std::max(rcl.yBottom, rcl.yTop);
    // With height 100, yBottom 10 and yTop 30 give a Qt top of 70 and a height of 20.
    return QRect(left, height_ - top, right - left, top - bottom);
}

RECTL Surface::ToWindow(const QRect& rect) const {
    return RECTL{rect.left(), height_ - (rect.top() + rect.height()), rect.left() + rect.width(),
                 height_ - rect.top()};
}

void Surface::Invalidate(const QRect& rect) {
    std::lock_guard lock(invalidMutex_);
    invalid_ = invalid_.united(rect.intersected(QRect(0, 0, width_, height_)));
    isInvalid_ = true;
}

bool Surface::IsInvalid() const {
    std::lock_guard lock(invalidMutex_);
    return isInvalid_;
}

QRect Surface::TakeInvalid() {
    std::lock_guard lock(invalidMutex_);
    QRect r = invalid_;
    invalid_ = QRect();
    // Cleared under the same lock as the rectangle, so a concurrent Invalidate lands wholly in
    // this take or in the next.
    isInvalid_ = false;
    return r;
}

}  // namespace pmwin
