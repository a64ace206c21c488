// --password / --password-file, shared by build, info and extract.
#pragma once

#include <optional>
#include <string>

#include "tools/command_line.h"

namespace tools {

// The prepared password (code page 850, upper case) from either option, or
// nullopt when neither is given. Throws ToolError(ExitUsage) when both are.
std::optional<std::string> PasswordFromOptions(const ParsedOptions& options,
                                               const std::string& command);

// Refuses --password-file - when the command also reads `input` from
// standard input: one stream cannot give both.
void RefuseStandardInputTwice(const ParsedOptions& options, const std::string& input,
                              const std::string& command);

}  // namespace tools
