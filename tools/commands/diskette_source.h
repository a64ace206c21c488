// The diskette a SOURCE operand names, read whole into memory: a
// self-restoring file (checked against its checksum; a protected one with its
// password), a raw image or an archive (read in the jail), or, where the
// command reads drives, a drive letter or a block device (read as kova read
// reads it). kova write, ls and cp take their SOURCE through here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/device_params.h"
#include "tools/images/archive_image.h"
#include "tools/images/geometry.h"

namespace tools {

struct SourceSettings {
    std::optional<media::Geometry> Geometry;  // --geometry, for a raw image
    bool AllowBadSectors = false;             // an archive's bad sectors filled, not refused
    // The password options, read only for a self-restoring file (prepared, or
    // nullopt: then it is asked on the terminal). May be empty.
    std::function<std::optional<std::string>()> Password;
    bool Quiet = false;  // no progress line while a drive is read
};

struct DisketteSource {
    std::string Name;            // as messages name it
    std::string Format;          // "self-restoring file", "raw", or the archive's format
    std::vector<uint8_t> Bytes;  // the sectors in cylinder, head, sector order
    image::DeviceParamsFields Fields;
    std::optional<uint16_t> StoredChecksum;  // a self-restoring file's
    std::vector<BadSector> FilledSectors;    // an archive's, filled (AllowBadSectors)
};

// Whether SOURCE names a drive rather than a file: a letter (a, a:) or a
// block device.
bool NamesDrive(const std::string& source);

// The geometry of a source's diskette.
media::Geometry GeometryOf(const DisketteSource& source);

// A file SOURCE ("-": standard input). Throws ToolError: ExitInput for a file
// that cannot be read or used, ExitDamaged for a damaged self-restoring file,
// ExitPassword, ExitUsage for --geometry given with an archive.
DisketteSource LoadDisketteFile(const std::string& path, const SourceSettings& settings);

// A file or a drive. A drive is read whole first; a sector it cannot read
// ends the command (ExitTracks), as do a drive that cannot be used
// (ExitDrive) and Ctrl-C (ExitInterrupted).
DisketteSource LoadDisketteSource(const std::string& source, const SourceSettings& settings);

}  // namespace tools
