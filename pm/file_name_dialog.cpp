#include "pm/file_name_dialog.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "encoding/cp850.h"
#include "pm/dialog_place.h"
#include "pm/state/message_log.h"
#include "pm/state/restorer_state.h"
#include "pm/system_menu.h"

namespace os2 {

namespace {

// The request each open dialog was given. Dialogs asked on two threads at
// once run side by side on the window thread and keep their own requests.
std::map<HWND, FileNameRequest*> KeptRequests;

constexpr USHORT FileNameField = 4098;

// The field's text is code page 850, the host names its files in UTF-8: the
// name typed is converted, so that it is the file written. False, with a line
// in the log, for a name that cannot be: a control character stands for a
// character the field could not give in code page 850.
bool TakeTypedName(HWND dialog, FileNameRequest& request) {
    char typed[FileNameLength + 1] = {};
    WinQueryWindowText(WinWindowFromID(dialog, FileNameField), sizeof typed, typed);
    std::string shown = typed;
    bool convertible = true;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) >= 0x20) continue;
        c = '?';
        convertible = false;
    }
    const std::string name = cp850::ToUtf8(typed);
    if (convertible && name.size() < request.Capacity) {
        std::memcpy(request.Buffer, name.c_str(), name.size() + 1);
        return true;
    }
    char line[FileNameLength + 80];
    std::snprintf(line, sizeof line, "KOVA: can't print to %s: %s", shown.c_str(),
                  convertible ? "the name is too long" : "a character of the name cannot be used");
    AppendLogLine(line);
    return false;
}

}  // namespace

MRESULT FileNameDialogProc(HWND dialog, USHORT message, MPARAM mp1, MPARAM mp2) {
    switch (message) {
        case WM_INITDLG:
            KeptRequests[dialog] = static_cast<FileNameRequest*>(PVOIDFROMMP(mp2));
            WinSendMsg(WinWindowFromID(dialog, FileNameField), EM_SETTEXTLIMIT,
                       MPFROMSHORT(FileNameLength), MPVOID());
            WinSendMsg(dialog, WM_SETICON, MPFROMLONG(AppIcon), MPVOID());
            TrimSystemMenu(dialog);
            CenterOverMainWindow(dialog);
            return MRFROMSHORT(0);
        case WM_COMMAND:
            switch (SHORT1FROMMP(mp1)) {
                case DID_OK: {
                    FileNameRequest* request = KeptRequests[dialog];
                    const bool taken = request && request->Buffer && request->Capacity > 0 &&
                                       TakeTypedName(dialog, *request);
                    KeptRequests.erase(dialog);
                    WinDismissDlg(dialog, taken ? 1 : 0);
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
