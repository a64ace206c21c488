/*
 * Loads the diskette a source names and parses its FAT tree in one step, and splits the operand
 * that names both source and path.
 */
#include "tools/commands/diskette_files.h"

#include "tools/commands/password_option.h"
#include "tools/output/tool_error.h"

namespace tools {

DisketteFiles ReadDisketteFiles(const std::string& source, const ParsedOptions& options) {
    // Comes before anything is read, since standard input cannot supply both the source and the
    // password.
    RefuseStandardInputTwice(options, source);
    SourceSettings settings;
    settings.Password = [&options] { return PasswordFromOptions(options); };
    settings.Quiet = options.Flag("quiet");
    DisketteFiles files;
    files.Source = LoadDisketteSource(source, settings);
    try {
        files.Tree = ReadFatTree(files.Source.Bytes);
    } catch (const ToolError& error) {
        throw ToolError(error.Code(), files.Source.Name + ": " + error.what());
    }
    return files;
}

SourcePath SplitSourcePath(const std::string& operand, const std::string& command) {
    const std::size_t colon = operand.rfind(':');
    // A leading colon would leave SOURCE empty. A trailing one is accepted: "a:" gives "a" and an
    // empty path.
    if (colon == std::string::npos || colon == 0)
        throw ToolError(ExitUsage,
                        "give SOURCE:PATH, not '" + operand + "' (see " + command + " --help)");
    return {operand.substr(0, colon), operand.substr(colon + 1)};
}

}  // namespace tools
