/*
 * Centres a dialog over the main window from both stored positions, and leaves it alone if either
 * is unavailable.
 */
#include "pm/dialog_place.h"

#include <algorithm>

#include "pm/state/restorer_state.h"

namespace os2 {

void CenterOverMainWindow(HWND dialog) {
    SWP main{}, own{};
    if (!DialogWindow || dialog == DialogWindow || !WinQueryWindowPos(DialogWindow, &main) ||
        !WinQueryWindowPos(dialog, &own))
        return;
    const LONG screenWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    // A main window at 100, 600 wide, puts a dialog 200 wide at 300.
    const LONG x = main.x + (main.cx - own.cx) / 2;
    const LONG y = main.y + (main.cy - own.cy) / 2;
    // The inner max keeps the upper limit from falling below 0, which std::clamp requires; a
    // dialog larger than the screen lands at 0.
    WinSetWindowPos(
        dialog, HWND_TOP,
        static_cast<SHORT>(std::clamp<LONG>(x, 0, std::max<LONG>(0, screenWidth - own.cx))),
        static_cast<SHORT>(std::clamp<LONG>(y, 0, std::max<LONG>(0, screenHeight - own.cy))), 0, 0,
        SWP_MOVE);
}

}  // namespace os2
