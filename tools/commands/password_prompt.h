// The password asked on the terminal, as ssh and gpg ask: the controlling
// terminal itself (/dev/tty), echo off while it is typed.
#pragma once

#include <optional>
#include <string>

namespace tools {

// Shows `prompt` on the terminal and reads one line without echo. Returns
// nullopt without asking when standard input is no terminal (a pipe, a file)
// or the process has no controlling terminal. The terminal's settings come
// back on every way out; a signal while it asks (Ctrl-C) restores them first
// and then takes its usual course. Throws ToolError(ExitInterrupted) when the
// signal's handler lets kova go on, ToolError(ExitPassword) when the input ends
// before a line.
std::optional<std::string> AskPasswordOnTerminal(const std::string& prompt);

}  // namespace tools
