// Message sets in a text file: one entry per line, "N<TAB>text", with C
// escapes. `kova build --messages` reads them; `kova info --messages` writes
// them, so the output of one is input for the other.
#pragma once

#include <string>
#include <vector>

namespace tools {

// Parses a UTF-8 message file into code page 850 texts, entry 0 first.
// Throws ToolError(ExitInput) naming the file and line of the first problem.
std::vector<std::string> ParseMessagesFile(const std::string& utf8, const std::string& path);

// Checks the rules every message set must keep: at least 66 entries, the
// format entries with exactly their conversions, entry 24 not longer than 14,
// printer device names in 35 to 37, and the size a record can hold. Throws
// ToolError(ExitInput) with `origin` (a file name) in the message.
void ValidateMessages(const std::vector<std::string>& cp850, const std::string& origin);

// Writes code page 850 texts in the file format, in UTF-8.
std::string FormatMessagesFile(const std::vector<std::string>& cp850);

// The text as it is written in the file: quoted, with \n, \t, \r, \", \\ and
// \xHH for other control bytes. Takes and gives UTF-8.
std::string EscapeText(const std::string& utf8);

}  // namespace tools
