// Presentation spaces on a dialog's surface and the drawing calls on them. A presentation
// space holds its surface's lock from WinGetPS (or WinBeginPaint) to its release, so a worker
// thread and the window thread never draw at the same time; releasing it has the window
// redrawn from the surface.
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os2/win/dialog_window.h"
#include "platform/os2/win/gui_thread.h"
#include "platform/os2/win/pm_types.h"
#include "platform/os2/win/pmgpi.h"
#include "platform/os2/win/pmwin.h"
#include "platform/os2/win/surface.h"
#include "platform/os2/win/system_values.h"
#include "platform/os2/win/window.h"

using namespace pmwin;

namespace {

struct PresentationSpace {
    HWND hwnd;
    std::shared_ptr<Surface> surface;
    std::unique_lock<std::recursive_mutex> lock;
    POINTL position{0, 0};
    COLOR colour = CLR_DEFAULT;
    QRect clip;             // empty: the whole surface
    bool paint = false;     // from WinBeginPaint
    QRect drawn;            // what the calls drew, redrawn on the screen at the release
    bool drewSame = false;  // a call drew what was there already
};

// Open spaces, and closed ones kept to be opened again, so that drawing the
// progress bar after every track allocates nothing.
struct Slot {
    HPS hps = NULLHANDLE;   // NULLHANDLE: closed
    bool reusable = false;  // closed and done with
    std::shared_ptr<PresentationSpace> ps;
};
std::mutex spacesMutex;
std::vector<Slot> spaces;
HPS nextSpace = 0x00300000;

Slot* FindSlot(HPS hps) {
    if (hps == NULLHANDLE) return nullptr;
    for (Slot& slot : spaces)
        if (slot.hps == hps) return &slot;
    return nullptr;
}

std::shared_ptr<PresentationSpace> Find(HPS hps) {
    std::lock_guard lock(spacesMutex);
    const Slot* slot = FindSlot(hps);
    return slot ? slot->ps : nullptr;
}

HPS Open(HWND hwnd, bool paint, PRECTL update) {
    auto window = Registry::Find(hwnd);
    auto dialog = std::dynamic_pointer_cast<DialogWindow>(window);
    if (!dialog) {
        // Only dialogs have a surface to draw on; controls draw themselves.
        if (window) std::fprintf(stderr, "pmwin: window %08x has no presentation space\n", hwnd);
        return NULLHANDLE;
    }
    PresentationSpace fresh;
    fresh.hwnd = hwnd;
    fresh.surface = dialog->SurfaceRef();
    fresh.lock = std::unique_lock(fresh.surface->mutex);
    fresh.paint = paint;
    if (paint) {
        dialog->NotePaintBegun();
        QRect r = fresh.surface->TakeInvalid();
        if (r.isEmpty()) r = QRect(0, 0, fresh.surface->Width(), fresh.surface->Height());
        fresh.clip = r;
        if (update != nullptr) *update = fresh.surface->ToWindow(r);
    }
    std::lock_guard lock(spacesMutex);
    const HPS hps = nextSpace++;
    // A kept space that a late caller of Find still holds is left alone.
    auto kept = std::find_if(spaces.begin(), spaces.end(), [](const Slot& slot) {
        return slot.reusable && slot.ps.use_count() == 1;
    });
    if (kept == spaces.end()) {
        spaces.push_back({hps, false, std::make_shared<PresentationSpace>(std::move(fresh))});
    } else {
        *kept->ps = std::move(fresh);
        kept->hps = hps;
        kept->reusable = false;
    }
    return hps;
}

void RedrawNow(HWND hwnd, QRect area) {
    auto window = Registry::Find(hwnd);
    QWidget* widget = window ? window->PaintWidget() : nullptr;
    if (widget == nullptr) return;
    if (area.isEmpty()) {
        widget->update();
    } else {
        widget->update(area);
    }
}

// What other threads drew, for the window thread to redraw: one area a window, an empty one
// for all of it. Two lists swapped in turn keep their room.
struct ToRedraw {
    HWND hwnd;
    QRect area;
};
std::mutex redrawMutex;
std::vector<ToRedraw> toRedraw, redrawing;

void RedrawQueued() {
    {
        std::lock_guard lock(redrawMutex);
        std::swap(toRedraw, redrawing);
    }
    for (const ToRedraw& r : redrawing) RedrawNow(r.hwnd, r.area);
    redrawing.clear();
}

// At most once a screen frame: a restore onto a fast drive (a memory file) draws the bar after
// every track, far more often than any screen shows it, and each redraw wakes the window
// thread.
RepeatingTask redrawTask(RedrawQueued, kScreenFrame);

// Redraws `area` of the window from its surface (empty: all of it). Only the
// part drawn is redrawn: a progress bar that grows after every track repaints
// the bar, not the dialog's texts and buttons. From another thread the areas
// wait for the window thread together, which allocates nothing, and are
// redrawn at most once a screen frame.
void Redraw(HWND hwnd, QRect area = QRect()) {
    if (IsWindowThread()) {
        RedrawNow(hwnd, area);
        return;
    }
    {
        std::lock_guard lock(redrawMutex);
        auto queued = std::find_if(toRedraw.begin(), toRedraw.end(),
                                   [hwnd](const ToRedraw& r) { return r.hwnd == hwnd; });
        if (queued == toRedraw.end()) {
            toRedraw.push_back({hwnd, area});
        } else if (!queued->area.isEmpty()) {
            queued->area = area.isEmpty() ? QRect() : queued->area.united(area);
        }
    }
    redrawTask.Queue();
}

bool Close(HPS hps, bool redraw) {
    std::shared_ptr<PresentationSpace> ps;
    {
        std::lock_guard lock(spacesMutex);
        Slot* slot = FindSlot(hps);
        if (slot == nullptr) return false;
        ps = slot->ps;
        slot->hps = NULLHANDLE;
    }
    ps->lock.unlock();
    // A space that only drew what was there (the bar of a cylinder's second
    // head) needs no redraw; one that drew nothing redraws it all.
    if (redraw && !(ps->drawn.isEmpty() && ps->drewSame)) Redraw(ps->hwnd, ps->drawn);
    ps->surface.reset();  // a dialog's surface lives no longer than its dialog needs it
    std::lock_guard lock(spacesMutex);
    for (Slot& slot : spaces)
        if (slot.ps == ps) slot.reusable = true;
    return true;
}

// `width` pixels of one colour, to compare a row of the surface with in one
// memcmp. Each thread has its own: two dialogs may be drawn on at once.
const QRgb* SolidRow(QRgb pixel, int width) {
    thread_local std::vector<QRgb> row;
    thread_local QRgb rowPixel = 0;
    const auto size = static_cast<std::size_t>(width);
    if (row.size() < size || rowPixel != pixel) {
        row.assign(std::max(size, row.size()), pixel);
        rowPixel = pixel;
    }
    return row.data();
}

// A solid rectangle written straight into the surface's pixels where that
// gives what a painter would (no scaling, an opaque colour): the progress bar
// grows after every track, and a painter allocates each time. Rows that hold
// the colour already (the bar of a cylinder's second head) are left alone.
bool FillPixels(PresentationSpace& ps, QRect area, const QColor& colour) {
    QImage& image = ps.surface->Image();
    if (image.devicePixelRatio() != 1.0 || image.format() != QImage::Format_ARGB32_Premultiplied ||
        colour.alpha() != 255)
        return false;
    if (!ps.clip.isEmpty()) area = area.intersected(ps.clip);
    area = area.intersected(image.rect());
    if (area.isEmpty()) {
        ps.drewSame = true;
        return true;
    }
    const QRgb pixel = colour.rgba();
    const QRgb* solid = SolidRow(pixel, area.width());
    const std::size_t bytes = static_cast<std::size_t>(area.width()) * sizeof(QRgb);
    bool changed = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* begin = reinterpret_cast<QRgb*>(image.scanLine(y)) + area.left();
        if (std::memcmp(begin, solid, bytes) == 0) continue;
        std::memcpy(begin, solid, bytes);
        changed = true;
    }
    if (changed) {
        ps.drawn = ps.drawn.united(area);
    } else {
        ps.drewSame = true;
    }
    return true;
}

// Draws on the surface; `area` is the rectangle the drawing stays within.
template <typename Draw>
bool Paint(PresentationSpace& ps, QRect area, Draw draw) {
    if (!ps.clip.isEmpty()) area = area.intersected(ps.clip);
    ps.drawn = ps.drawn.united(area);
    QPainter painter(&ps.surface->Image());
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (!ps.clip.isEmpty()) painter.setClipRect(ps.clip);
    draw(painter);
    return true;
}

QColor Colour(COLOR c) { return QColor::fromRgba(ColourOf(c).value_or(0xFF000000)); }

// The pixels from a to b, both included, in Qt coordinates.
QRect Span(const Surface& s, POINTL a, POINTL b) {
    const QPoint p = s.ToQt(std::min(a.x, b.x), std::max(a.y, b.y));
    return QRect(p.x(), p.y(), std::abs(b.x - a.x) + 1, std::abs(b.y - a.y) + 1);
}

}  // namespace

HPS WinGetPS(HWND hwnd) { return Open(hwnd, false, nullptr); }

BOOL WinReleasePS(HPS hps) { return Close(hps, true) ? TRUE : FALSE; }

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint) {
    if (hps != NULLHANDLE) return Find(hps) ? hps : NULLHANDLE;
    return Open(hwnd, true, prclPaint);
}

BOOL WinEndPaint(HPS hps) {
    auto ps = Find(hps);
    if (!ps) return FALSE;
    // Inside a paint the surface is copied right after; elsewhere the window is redrawn.
    return Close(hps, !IsWindowThread()) ? TRUE : FALSE;
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL) {
    auto window = Registry::Find(hwnd);
    if (!window) return FALSE;
    if (auto dialog = std::dynamic_pointer_cast<DialogWindow>(window)) {
        auto surface = dialog->SurfaceRef();
        surface->Invalidate(prcl != nullptr ? surface->ToQt(*prcl)
                                            : QRect(0, 0, surface->Width(), surface->Height()));
    }
    Redraw(hwnd);
    return TRUE;
}

BOOL WinFillRect(HPS hps, const RECTL* prcl, COLOR clr) {
    auto ps = Find(hps);
    if (!ps || prcl == nullptr || !ColourOf(clr)) return FALSE;
    const QRect r = ps->surface->ToQt(*prcl);
    return Paint(*ps, r, [&](QPainter& p) { p.fillRect(r, Colour(clr)); });
}

BOOL WinDrawBorder(HPS hps, const RECTL* prcl, SHORT cx, SHORT cy, COLOR clrFore, COLOR clrBack,
                   USHORT fsCmd) {
    auto ps = Find(hps);
    if (!ps || prcl == nullptr) return FALSE;
    const QRect r = ps->surface->ToQt(*prcl);
    // 3D borders light or shade the top and left edges against the bottom and right ones.
    QColor topLeft = Colour(clrFore);
    QColor bottomRight = Colour(clrFore);
    if ((fsCmd & DB_DEPRESSED) != 0) bottomRight = Colour(clrBack);
    if ((fsCmd & DB_RAISED) != 0) topLeft = Colour(clrBack);
    return Paint(*ps, r, [&](QPainter& p) {
        if ((fsCmd & DB_INTERIOR) != 0) p.fillRect(r.adjusted(cx, cy, -cx, -cy), Colour(clrBack));
        p.fillRect(QRect(r.left(), r.bottom() - cy + 1, r.width(), cy), bottomRight);
        p.fillRect(QRect(r.right() - cx + 1, r.top(), cx, r.height()), bottomRight);
        p.fillRect(QRect(r.left(), r.top(), r.width(), cy), topLeft);
        p.fillRect(QRect(r.left(), r.top(), cx, r.height()), topLeft);
    });
}

BOOL GpiSetCurrentPosition(HPS hps, const POINTL* pptl) {
    auto ps = Find(hps);
    if (!ps || pptl == nullptr) return FALSE;
    ps->position = *pptl;
    return TRUE;
}

BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL pptl) {
    auto ps = Find(hps);
    if (!ps || pptl == nullptr) return FALSE;
    *pptl = ps->position;
    return TRUE;
}

BOOL GpiSetColor(HPS hps, COLOR clr) {
    auto ps = Find(hps);
    if (!ps || !ColourOf(clr)) return FALSE;
    ps->colour = clr;
    return TRUE;
}

COLOR GpiQueryColor(HPS hps) {
    auto ps = Find(hps);
    return ps ? ps->colour : CLR_FALSE;
}

LONG GpiLine(HPS hps, const POINTL* pptl) {
    auto ps = Find(hps);
    if (!ps || pptl == nullptr) return GPI_ERROR;
    const POINTL from = ps->position;
    const POINTL to = *pptl;
    const QColor colour = Colour(ps->colour);
    Paint(*ps, Span(*ps->surface, from, to), [&](QPainter& p) {
        if (from.x == to.x || from.y == to.y) {
            p.fillRect(Span(*ps->surface, from, to), colour);
        } else {
            p.setPen(QPen(colour, 0));
            p.drawLine(ps->surface->ToQt(from.x, from.y), ps->surface->ToQt(to.x, to.y));
            p.fillRect(Span(*ps->surface, to, to), colour);
        }
    });
    ps->position = to;
    return GPI_OK;
}

LONG GpiBox(HPS hps, LONG lControl, const POINTL* pptl, LONG, LONG) {
    auto ps = Find(hps);
    if (!ps || pptl == nullptr || lControl < DRO_FILL || lControl > DRO_OUTLINEFILL)
        return GPI_ERROR;
    const QRect box = Span(*ps->surface, ps->position, *pptl);
    const QColor colour = Colour(ps->colour);
    if (lControl == DRO_FILL && FillPixels(*ps, box, colour)) return GPI_OK;
    Paint(*ps, box, [&](QPainter& p) {
        if ((lControl & DRO_FILL) != 0) p.fillRect(box, colour);
        if ((lControl & DRO_OUTLINE) != 0) {
            p.fillRect(QRect(box.left(), box.top(), box.width(), 1), colour);
            p.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), colour);
            p.fillRect(QRect(box.left(), box.top(), 1, box.height()), colour);
            p.fillRect(QRect(box.right(), box.top(), 1, box.height()), colour);
        }
    });
    return GPI_OK;
}
