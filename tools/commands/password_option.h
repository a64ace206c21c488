// --password / --password-file, shared by build, info and extract.
#pragma once

#include <optional>
#include <string>

#include "tools/commands/command_line.h"

namespace tools {

// The prepared password (code page 850, upper case) from either option, or
// nullopt when neither is given. Throws ToolError(ExitUsage) when both are.
std::optional<std::string> PasswordFromOptions(const ParsedOptions& options);

// Asks for the password of `file` on the terminal (prepared as the options'
// are), for a command that needs it and was given neither option; nullopt
// when there is no terminal to ask on.
std::optional<std::string> AskPasswordFor(const std::string& file);

// Refuses --password-file - when the command also reads `input` from
// standard input: one stream cannot give both.
void RefuseStandardInputTwice(const ParsedOptions& options, const std::string& input);

}  // namespace tools
