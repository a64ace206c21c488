// Console output of text in code page 850, written unbuffered as the terminal's UTF-8.
#pragma once

#include <string_view>

namespace host {

// Writes the whole text to the descriptor (1 standard output, 2 standard error), converted
// from code page 850 to UTF-8; control characters (CR, LF, BS) pass unchanged. False when
// the descriptor refused it.
bool WriteCp850(int fd, std::string_view cp850Text);

}  // namespace host
