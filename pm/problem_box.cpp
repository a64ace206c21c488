/*
 * Shows one line of text in a modal box: the pointer given to ShowProblem travels as the creation
 * parameter and arrives as mp2 of WM_INITDLG.
 */
#include "pm/problem_box.h"

#include "pm/dialog_place.h"
#include "pm/resources.h"
#include "pm/state/restorer_state.h"

namespace os2 {

MRESULT ProblemBoxProc(HWND dialog, USHORT message, MPARAM mp1, MPARAM mp2) {
    switch (message) {
        case WM_INITDLG:
            WinSetDlgItemText(dialog, ProblemTextId, static_cast<const char*>(PVOIDFROMMP(mp2)));
            WinSendMsg(dialog, WM_SETICON, MPFROMLONG(AppIcon), MPVOID());
            CenterOverMainWindow(dialog);
            return MRFROMSHORT(0);
        case WM_COMMAND:
            // Any command closes the box, so Escape works like OK though there is no Cancel
            // button.
            WinDismissDlg(dialog, 1);
            return MRFROMSHORT(0);
        default:
            break;
    }
    return WinDefDlgProc(dialog, message, mp1, mp2);
}

void ShowProblem(HWND owner, const char* text) {
    WinDlgBox(HWND_DESKTOP, owner, ProblemBoxProc, 0, ProblemBoxId, const_cast<char*>(text));
}

}  // namespace os2
