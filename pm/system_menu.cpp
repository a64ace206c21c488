#include "pm/system_menu.h"

namespace os2 {

namespace {

bool Kept(USHORT id) {
    return id == SC_MOVE || id == SC_CLOSE || id == SC_RESTORE || id == SC_TASKMANAGER;
}

}  // namespace

void TrimSystemMenu(HWND window) {
    const HWND systemMenu = WinWindowFromID(window, FID_SYSMENU);
    MENUITEM item{};
    WinSendMsg(systemMenu, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), MPFROMP(&item));
    const HWND pullDown = item.hwndSubMenu;
    if (!pullDown) return;

    // A menu that refuses a deletion would be asked for the same position for
    // ever; no menu has more items than this.
    for (int guard = 0, position = 0; guard < 256; ++guard) {
        const USHORT id = SHORT1FROMMR(WinSendMsg(
            pullDown, MM_ITEMIDFROMPOSITION, MPFROMSHORT(static_cast<USHORT>(position)), MPVOID()));
        if (id == 0xFFFF) break;
        if (Kept(id)) {
            ++position;
        } else {
            WinSendMsg(pullDown, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), MPVOID());
        }
    }
}

}  // namespace os2
