// Values of the window system read once on the window thread and then from any thread:
// system values, the colours behind colour indexes, and the size of a dialog unit.
#pragma once

#include <QFont>
#include <QRgb>
#include <optional>

#include "platform/os2/win/pm_types.h"

namespace pmwin {

// Reads the screen and the palette; called when the window thread starts.
void CaptureSystemValues();

// 0 for a system value this window system does not have.
LONG SystemValue(SHORT index);

// The colour of a colour index or system colour; none for an index that has no colour.
std::optional<QRgb> ColourOf(COLOR index);

// Pixels per dialog unit come from the dialog font as on OS/2: a horizontal unit is a quarter
// of its average character width, a vertical unit an eighth of its character height.
struct DialogUnits {
    int charWidth;
    int charHeight;
    int X(int units) const { return units * charWidth / 4; }
    int Y(int units) const { return units * charHeight / 8; }
};
DialogUnits DialogUnitSize();
QFont DialogFont();
// A presentation font such as "10.System Monospaced"; the dialog font for none.
QFont PresentationFont(const char* name);

}  // namespace pmwin
