/*
 * Draws the frame and the bar of the progress display in window coordinates, whose origin is the
 * bottom left corner. Both routines place the trough between one seventh and one fifth of the
 * dialog's height, so the bar lands between the line pairs of the frame. Each bar goes to the
 * observer and into the shared last-bar record first, and is painted only if a dialog exists.
 */
#include "pm/state/progress_display.h"

#include "platform/os2/win/accessible_value.h"
#include "pm/state/restorer_state.h"

namespace os2 {

LONG SizeBorderWidth = 0;
LONG SizeBorderHeight = 0;
LONG TitleBarHeight = 0;
POINTL ProgressArea[2] = {};
SWP DialogPos = {};
std::function<void(uint16_t, uint16_t, char)> ProgressObserver;

namespace {

void Line(HPS hps, LONG x0, LONG y0, LONG x1, LONG y1) {
    const POINTL from{x0, y0};
    const POINTL to{x1, y1};
    GpiSetCurrentPosition(hps, &from);
    GpiLine(hps, &to);
}

}  // namespace

void DrawProgressFrame(HWND window, HPS hps, POINTL point0, POINTL point1, COLOR fill) {
    const bool ownSpace = hps == 0;
    if (ownSpace) hps = WinGetPS(window);
    // The size is read from DialogPos and not queried here, so DialogPos must be filled before the
    // frame is drawn.
    const LONG width = DialogPos.cx;
    const LONG height = DialogPos.cy;
    const LONG bx = SizeBorderWidth;
    const LONG x0 = point0.x, y0 = point0.y, x1 = point1.x, y1 = point1.y;
    const LONG yb = height / 7;
    const LONG yt = height / 5;

    const RECTL outer{0, 0, width, height};
    WinDrawBorder(hps, &outer, static_cast<SHORT>(bx), static_cast<SHORT>(bx),
                  SYSCLR_ACTIVETITLETEXTBGND, SYSCLR_ACTIVETITLETEXTBGND, DB_STANDARD);
    const RECTL sunken{x0, y0 - 1, x1, y1};
    WinDrawBorder(hps, &sunken, 6, 6, CLR_DARKGRAY, CLR_WHITE, DB_DEPRESSED);

    const POINTL start{x0 + 6, y0 + 5};
    const POINTL corner{x1 - 7, y1 - 7};
    GpiSetCurrentPosition(hps, &start);
    GpiSetColor(hps, fill);
    GpiBox(hps, DRO_FILL, &corner, 0, 0);

    // The lines lie just outside the bar's rows: at height 350, yb is 50 and yt is 70, so they run
    // at 49, 50, 71 and 72 while the bar fills 51 to 70.
    GpiSetColor(hps, CLR_WHITE);
    Line(hps, x0 + 6, yb, x1 - 7, yb);
    Line(hps, x0 + 6, yb - 1, x1 - 7, yb - 1);
    GpiSetColor(hps, CLR_DARKGRAY);
    Line(hps, x0 + 6, yt + 2, x1 - 7, yt + 2);
    Line(hps, x0 + 6, yt + 1, x1 - 7, yt + 1);

    if (ownSpace) WinReleasePS(hps);
}

LONG ProgressBarRight(uint16_t current, uint16_t total, LONG width, LONG borderWidth) {
    if (current > total) current = total;
    const LONG span = width - 2 * borderWidth - 11;
    // A single-cylinder image has a total of 0: its bar is full once drawn.
    if (total == 0) return span + borderWidth + 6;
    // Width 400 and border 4 give a span of 381; 40 of 80 then yields 190 after rounding down, and
    // a right edge of 200.
    return static_cast<LONG>(static_cast<int32_t>(current) * span / static_cast<int32_t>(total)) +
           borderWidth + 6;
}

void DrawProgressBar(uint16_t current, uint16_t total, char kind) {
    if (ProgressObserver) ProgressObserver(current, total, kind);
    NoteProgressBar({current, total, kind});
    if (!DialogWindow) return;
    if (current > total) current = total;
    const HPS hps = WinGetPS(DialogWindow);
    WinQueryWindowPos(DialogWindow, &DialogPos);
    const LONG height = DialogPos.cy;
    const LONG bx = SizeBorderWidth;
    const LONG yb = height / 7;
    const LONG yt = height / 5;
    const POINTL start{bx + 6, yb + 1};
    const POINTL corner{ProgressBarRight(current, total, DialogPos.cx, bx), yt};
    GpiSetCurrentPosition(hps, &start);
    GpiSetColor(hps, kind == 'E' ? CLR_RED : CLR_GREEN);
    GpiBox(hps, DRO_FILL, &corner, 0, 0);
    WinReleasePS(hps);
    // Screen readers read the bar as the share of it that is filled.
    const RECTL trough{bx + 6, yb + 1, DialogPos.cx - bx - 7, yt};
    // The clamp above keeps this within 0 to 100.
    const LONG percent = total == 0 ? 100 : static_cast<LONG>(current) * 100 / total;
    WinSetAccessibleProgress(DialogWindow, &trough, percent);
}

}  // namespace os2
