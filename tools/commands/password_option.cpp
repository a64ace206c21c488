/*
 * Gets a password from the two options or from a line typed on the terminal. Whichever way it
 * comes, it goes through PreparePassword before it is returned, so callers can treat the results
 * alike.
 */
#include "tools/commands/password_option.h"

#include "tools/commands/password_prompt.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/text_input.h"

namespace tools {

std::optional<std::string> PasswordFromOptions(const ParsedOptions& options) {
    const auto given = options.Value("password");
    const auto file = options.Value("password-file");
    // Tested before the file is read, so a conflicting command line consumes no input.
    if (given && file) throw ToolError(ExitUsage, "give --password or --password-file, not both");
    if (given) return PreparePassword(*given);
    if (file) return PreparePassword(ReadPasswordFile(*file));
    return std::nullopt;
}

std::optional<std::string> AskPasswordFor(const std::string& file) {
    const std::string name = file == "-" ? "standard input" : file;
    const std::optional<std::string> typed = AskPasswordOnTerminal("Password for " + name + ": ");
    if (!typed) return std::nullopt;
    return PreparePassword(*typed);
}

void RefuseStandardInputTwice(const ParsedOptions& options, const std::string& input) {
    // An option that was not given compares unequal to "-", so only an explicit --password-file -
    // is refused.
    if (input == "-" && options.Value("password-file") == "-")
        throw ToolError(ExitUsage,
                        "standard input cannot give both the file and the password; put the "
                        "password in a file");
}

}  // namespace tools
