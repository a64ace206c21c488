/*
 * Adds text to the list box of the main dialog and scrolls to the newest line. AppendLogLine adds
 * one item; AppendLogText cuts a longer text into such lines, and ReportSystemError turns a system
 * error code into a header and the system's own message. All of it goes through DialogWindow, so
 * the dialog must exist first.
 */
#include "pm/state/message_log.h"

#include <cstdio>
#include <string>

#include "image/restore_state.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/win/pmwin.h"

namespace os2 {
namespace {

constexpr USHORT kSystemMessageArea = 500;

}  // namespace

void AppendLogLine(const char* text) {
    std::string item;
    for (const char* p = text; *p; ++p)
        if (*p != '\n') item += *p;
    // The message is sent, not posted, so the local string outlives its use by the list box.
    WinSendDlgItemMsg(DialogWindow, MessageLogId, LM_INSERTITEM,
                      MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(item.c_str()));
    USHORT count = SHORT1FROMMR(
        WinSendDlgItemMsg(DialogWindow, MessageLogId, LM_QUERYITEMCOUNT, MPVOID(), MPVOID()));
    WinSendDlgItemMsg(DialogWindow, MessageLogId, LM_SETTOPINDEX, MPFROMSHORT(count), MPVOID());
}

// Each call collects its lines in a scratch area of its own, so threads never
// share one.
void AppendLogText(const char* text) {
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            // Lines must end in CR LF, as the character before the newline is dropped whatever it
            // is: "ab\r\ncd" logs "ab", then "cd".
            if (!line.empty()) line.pop_back();
            AppendLogLine(line.c_str());
            line.clear();
        } else if (p[1] == '\0') {
            line += *p;
            AppendLogLine(line.c_str());
        } else {
            line += *p;
        }
    }
}

USHORT ReportSystemError(USHORT code, USHORT location) {
    if (code == 0) return 0;
    DosError(FERR_DISABLEEXCEPTION | FERR_DISABLEHARDERR);

    char header[64];
    std::snprintf(header, sizeof header, "%s (%03d) error:", image::MessagePrefix, location);
    AppendLogLine(header);

    char message[kSystemMessageArea + 1] = {};
    USHORT length = 0;
    DosGetMessage(nullptr, 0, message, kSystemMessageArea, code, "OSO001.MSG", &length);
    // The cap keeps the closing NUL inside the array, at index 500 at most.
    if (length > kSystemMessageArea) length = kSystemMessageArea;
    for (USHORT i = 0; i < length; ++i)
        if (message[i] == '\r' || message[i] == '\n') message[i] = ' ';
    message[length] = '\0';
    AppendLogLine(message);

    if (code == 1) {
        char extra[64];
        std::snprintf(extra, sizeof extra, "%s or error during operation.", BlankPrefix);
        AppendLogLine(extra);
    }
    return code;
}

}  // namespace os2
