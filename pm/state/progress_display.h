// The progress display drawn straight onto the main dialog: a coloured border,
// a sunken frame inside the sizing borders and below the title bar, a trough
// of two pairs of lines and a filled bar in it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/os2/win/pmwin.h"

namespace os2 {

// Fixed when the dialog starts (see the main dialog).
extern LONG SizeBorderWidth;
extern LONG SizeBorderHeight;
extern LONG TitleBarHeight;
extern POINTL ProgressArea[2];
extern SWP DialogPos;

// Everything but the bar. With hps 0 a presentation space is obtained for
// the window and released at the end.
void DrawProgressFrame(HWND window, HPS hps, POINTL point0, POINTL point1, COLOR fill);

// The bar for `current` of `total` in green, or red for kind 'E'. Obtains its
// own presentation space for DialogWindow; callable from any thread.
void DrawProgressBar(uint16_t current, uint16_t total, char kind);

// Right edge of the bar for a dialog of width `width` (pixels).
LONG ProgressBarRight(uint16_t current, uint16_t total, LONG width, LONG borderWidth);

// Called with the arguments of every DrawProgressBar, for tests that follow
// the bar; none by default.
extern std::function<void(uint16_t current, uint16_t total, char kind)> ProgressObserver;

}  // namespace os2
