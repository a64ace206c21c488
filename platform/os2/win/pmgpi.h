// The GPI drawing calls the window system offers on a presentation space, and the colour
// indexes they take. Coordinates are window coordinates in pixels, origin at the lower left.
#pragma once

#include "platform/os2/win/pm_types.h"

// Colour indexes of the default colour table.
inline constexpr COLOR CLR_FALSE = -5;
inline constexpr COLOR CLR_TRUE = -4;
inline constexpr COLOR CLR_DEFAULT = -3;
inline constexpr COLOR CLR_WHITE = -2;
inline constexpr COLOR CLR_BLACK = -1;
inline constexpr COLOR CLR_BACKGROUND = 0;
inline constexpr COLOR CLR_BLUE = 1;
inline constexpr COLOR CLR_RED = 2;
inline constexpr COLOR CLR_PINK = 3;
inline constexpr COLOR CLR_GREEN = 4;
inline constexpr COLOR CLR_CYAN = 5;
inline constexpr COLOR CLR_YELLOW = 6;
inline constexpr COLOR CLR_NEUTRAL = 7;
inline constexpr COLOR CLR_DARKGRAY = 8;
inline constexpr COLOR CLR_DARKBLUE = 9;
inline constexpr COLOR CLR_DARKRED = 10;
inline constexpr COLOR CLR_DARKPINK = 11;
inline constexpr COLOR CLR_DARKGREEN = 12;
inline constexpr COLOR CLR_DARKCYAN = 13;
inline constexpr COLOR CLR_BROWN = 14;
inline constexpr COLOR CLR_PALEGRAY = 15;

// System colours (the colours of the user interface itself).
inline constexpr COLOR SYSCLR_WINDOWSTATICTEXT = -26;
inline constexpr COLOR SYSCLR_ACTIVETITLETEXTBGND = -30;
inline constexpr COLOR SYSCLR_DIALOGBACKGROUND = -34;

// GpiBox control flags.
inline constexpr LONG DRO_FILL = 1;
inline constexpr LONG DRO_OUTLINE = 2;
inline constexpr LONG DRO_OUTLINEFILL = 3;

// Results of drawing calls.
inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG GPI_OK = 1;

BOOL GpiSetCurrentPosition(HPS hps, const POINTL* pptl);
BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL pptl);
BOOL GpiSetColor(HPS hps, COLOR clr);
COLOR GpiQueryColor(HPS hps);
// Draws from the current position to pptl (both ends included) and moves there.
LONG GpiLine(HPS hps, const POINTL* pptl);
// A box with corners at the current position and pptl (both included). Corner rounding
// (lHRound, lVRound) is not drawn.
LONG GpiBox(HPS hps, LONG lControl, const POINTL* pptl, LONG lHRound, LONG lVRound);
