// The diskette image a command takes from any source kova reads: a
// self-restoring file (its image, checked against its checksum), a raw image
// or an archive libdsk reads (through the jail, tools/images/archive_image.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/commands/command_line.h"
#include "tools/images/archive_image.h"
#include "tools/images/geometry.h"

namespace tools {

struct SourceImage {
    std::string Format;  // "self-restoring file", "raw", or the archive's format
    media::Geometry Geometry;
    std::vector<uint8_t> Bytes;  // cylinder, head, sector order; bad sectors filled
    // The sectors the source holds no good data for, filled with BadSectorFill.
    std::vector<BadSector> BadSectors;
};

// Reads `path` ("-": standard input), with the
// --password / --password-file of `options` for a protected self-restoring
// file and its --geometry for a raw image. Bad sectors are never refused here: the caller decides.
// Throws ToolError as kova write does for its SOURCE.
SourceImage ReadSourceImage(const std::string& path, const ParsedOptions& options);

}  // namespace tools
