/*
 * Looks up the default printer's port in the user profile and, when that port is "FILE", lets the
 * user type a file name over it in the same buffer. Without a default printer, or when the user
 * refuses either question, the result is 1; otherwise the buffer goes on as the print target.
 */
#include "pm/print_target.h"

#include <cstring>

#include "platform/os2/doscalls.h"
#include "platform/os2/win/pmshl.h"
#include "platform/os2/win/pmwin.h"
#include "pm/confirm_dialog.h"
#include "pm/file_name_dialog.h"
#include "pm/resources.h"
#include "pm/state/restorer_state.h"
#include "print/print_request.h"

namespace os2 {

// The file-name question fills the print target.
static_assert(FileNameBufferSize <= PrintTargetSize);

uint16_t FindPrintTarget(char* buffer, uint16_t capacity) {
    FileNameRequest request{};
    request.Size = sizeof request;
    request.Buffer = buffer;
    request.Capacity = capacity;

    char printer[260] = {};
    const ULONG length = PrfQueryProfileString(HINI_PROFILE, "PM_SPOOLER", "PRINTER", nullptr,
                                               printer, sizeof printer);
    // The length counts the NUL: "PRN1;" gives 6, so index 4, the separator, is cut below.
    if (length == 0) return 1;
    // The value ends with a separator (";"): drop its last character.
    printer[length >= 2 ? length - 2 : 0] = '\0';

    buffer[0] = '\0';
    PrfQueryProfileString(HINI_PROFILE, "PM_SPOOLER_PRINTER", printer, nullptr, buffer, capacity);
    buffer[capacity - 1] = '\0';
    if (char* separator = std::strchr(buffer, ';')) *separator = '\0';

    if (std::strcmp(buffer, "FILE") != 0) return 0;

    if (WinDlgBox(HWND_DESKTOP, DialogWindow, FileNameDialogProc, 0, FileNameDialogId, &request) !=
        1)
        return 1;

    HFILE probe = 0;
    USHORT action = 0;
    // This open only probes: FILE_OPEN fails on a missing file instead of creating it, and any
    // failed open skips the replace question.
    const USHORT opened = DosOpen(buffer, &probe, &action, 0, FILE_ARCHIVED, FILE_OPEN, 0x0090, 0);
    if (opened == NO_ERROR && (action & 1)) {
        DosClose(probe);
        if (AskConfirmation(DialogWindow, ConfirmReplaceFile) != 1) return 1;
    } else if (opened == NO_ERROR) {
        DosClose(probe);
    }
    return 0;
}

}  // namespace os2
