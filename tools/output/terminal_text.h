// Text that came from a file, made safe to print on a terminal: an image can
// hold escape sequences that would retitle, clear or reprogram the user's
// terminal.
#pragma once

#include <string>

namespace tools {

// Keeps newline, tab and every printable character; shows other C0 controls,
// DEL and bytes that are not UTF-8 as \xHH, and the C1 controls
// (U+0080 to U+009F) as \u0080 to \u009F.
std::string TerminalSafe(const std::string& utf8);

}  // namespace tools
