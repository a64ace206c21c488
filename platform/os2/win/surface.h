// A dialog's background: the image that Gpi calls draw on from any thread and that the
// dialog's paint event copies to the screen. The image is in logical pixels of the client
// area scaled by the device-pixel ratio; window coordinates have their origin at the lower
// left, so y is turned over on the way in.
#pragma once

#include <QImage>
#include <QRect>
#include <mutex>

#include "platform/os2/win/pm_types.h"

namespace pmwin {

class Surface {
public:
    Surface(int width, int height, qreal devicePixelRatio, QRgb fill);

    // Held by a presentation space from WinGetPS/WinBeginPaint to its release, and by the
    // paint event while it copies; the same thread may take it again.
    std::recursive_mutex mutex;

    // The following need the mutex.
    QImage& Image() { return image_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Window rectangle (exclusive right and top) to a Qt rectangle.
    QRect ToQt(const RECTL& rcl) const;
    RECTL ToWindow(const QRect& rect) const;
    // Window point (a pixel) to Qt logical coordinates.
    QPoint ToQt(LONG x, LONG y) const { return QPoint(x, height_ - 1 - y); }

    // Invalid region: marked from any thread, taken by WinBeginPaint.
    void Invalidate(const QRect& rect);
    bool IsInvalid() const;
    QRect TakeInvalid();

private:
    mutable std::mutex invalidMutex_;
    QImage image_;
    int width_;
    int height_;
    QRect invalid_;
    bool isInvalid_ = true;
};

}  // namespace pmwin
