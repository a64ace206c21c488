#include "pm/confirm_dialog.h"

#include <cstdint>

#include "image/message_table.h"
#include "pm/dialog_place.h"
#include "pm/resources.h"
#include "pm/state/restorer_state.h"

namespace os2 {

MRESULT ConfirmDialogProc(HWND dialog, USHORT message, MPARAM mp1, MPARAM mp2) {
    switch (message) {
        case WM_INITDLG: {
            // The texts are shown as they stand; they are plain texts, never formats.
            const uint16_t pair = static_cast<uint16_t>(LONGFROMMP(mp2));
            WinSetDlgItemText(dialog, 4100, image::Message(static_cast<uint16_t>(2 * pair)));
            WinSetDlgItemText(dialog, 4101, image::Message(static_cast<uint16_t>(2 * pair + 1)));
            WinSendMsg(dialog, WM_SETICON, MPFROMLONG(AppIcon), MPVOID());
            CenterOverMainWindow(dialog);
            return MRFROMSHORT(0);
        }
        case WM_COMMAND:
            switch (SHORT1FROMMP(mp1)) {
                case MBID_YES:
                    WinDismissDlg(dialog, 1);
                    return MRFROMSHORT(0);
                case MBID_NO:
                case DID_CANCEL:
                    WinDismissDlg(dialog, 0);
                    return MRFROMSHORT(0);
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return WinDefDlgProc(dialog, message, mp1, mp2);
}

uint16_t AskConfirmation(HWND owner, uint16_t pair) {
    // The pair travels with the dialog as its creation parameter, so that two
    // questions asked at once on two threads keep their own texts.
    const USHORT answer = WinDlgBox(HWND_DESKTOP, owner, ConfirmDialogProc, 0, ConfirmDialogId,
                                    reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(pair)));
    return answer == 1 ? 1 : 0;
}

}  // namespace os2
