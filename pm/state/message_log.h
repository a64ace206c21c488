// The message log: list box 101 of the main dialog, where every text the
// restorer shows ends up, one item per line. Any thread may append.
#pragma once

#include "platform/os2/os2_types.h"
#include "platform/os2/win/pmwin.h"
#include "pm/state/restorer_state.h"

namespace os2 {

// The log is list box 101 of DialogWindow (pm/state/restorer_state.h); before the
// dialog has stored its handle there is no list to append to.
inline constexpr USHORT MessageLogId = 101;

// Eight blanks: the indent of continuation lines.
inline constexpr char BlankPrefix[] = "        ";

// Appends the text as one item, leaving out its line feeds, and scrolls the
// list to its end.
void AppendLogLine(const char* text);

// Appends one item per line of the text. Each line feed ends a line and takes
// the character before it (the CR of a CR LF line end) with it.
void AppendLogText(const char* text);

// Appends "KOVA -   (LLL) error:" with the location code and the system's
// message text for the code (from OSO001.MSG) as a second item; for code 1 a
// third item. Code 0 appends nothing. Returns the code.
USHORT ReportSystemError(USHORT code, USHORT location);

}  // namespace os2
