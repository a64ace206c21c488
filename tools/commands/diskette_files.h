// What kova ls and cp share: the FAT filesystem of a SOURCE, read whole, its
// damage named after the source; and how SOURCE:PATH splits.
#pragma once

#include <string>

#include "tools/commands/command_line.h"
#include "tools/commands/diskette_source.h"
#include "tools/filesystem/fat_reader.h"

namespace tools {

struct DisketteFiles {
    DisketteSource Source;
    FatTree Tree;
};

// Reads SOURCE (a file or a drive; --password, --password-file, -q from
// `options`) and its filesystem. Throws ToolError; a filesystem that is
// missing or damaged ends with ExitInput, "SOURCE: damaged FAT filesystem: ...".
DisketteFiles ReadDisketteFiles(const std::string& source, const ParsedOptions& options);

// SOURCE:PATH split at its last colon (a path inside a diskette holds none),
// so that SOURCE may hold colons itself: "a:DOCS/X.TXT" is drive A:,
// "a::X.TXT" too, "backup:2024.img:/X.TXT" the file "backup:2024.img".
// Throws ToolError(ExitUsage) when there is no colon.
struct SourcePath {
    std::string Source;
    std::string Path;
};
SourcePath SplitSourcePath(const std::string& operand, const std::string& command);

}  // namespace tools
