#include "pm/file_name_dialog.h"

#include <map>

#include "pm/restorer_state.h"
#include "pm/system_menu.h"

namespace os2 {

namespace {

// The request each open dialog was given. Dialogs asked on two threads at
// once run side by side on the window thread and keep their own requests.
std::map<HWND, FileNameRequest*> KeptRequests;

}  // namespace

MRESULT FileNameDialogProc(HWND dialog, USHORT message, MPARAM mp1, MPARAM mp2) {
    switch (message) {
        case WM_INITDLG:
            KeptRequests[dialog] = static_cast<FileNameRequest*>(PVOIDFROMMP(mp2));
            WinSendMsg(dialog, WM_SETICON, MPFROMLONG(AppIcon), MPVOID());
            TrimSystemMenu(dialog);
            return MRFROMSHORT(0);
        case WM_COMMAND:
            switch (SHORT1FROMMP(mp1)) {
                case DID_OK: {
                    FileNameRequest* request = KeptRequests[dialog];
                    if (request && request->Buffer && request->Capacity > 0)
                        WinQueryWindowText(WinWindowFromID(dialog, 4098),
                                           static_cast<SHORT>(request->Capacity), request->Buffer);
                    KeptRequests.erase(dialog);
                    WinDismissDlg(dialog, 1);
                    return MRFROMSHORT(0);
                }
                case DID_CANCEL:
                    KeptRequests.erase(dialog);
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

}  // namespace os2
