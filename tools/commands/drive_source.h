// A diskette in a drive read whole into memory, as kova read reads it, for
// the commands that take a drive as their SOURCE. (Apart from
// diskette_source.h: the drive reader's sector addresses are not the archive
// reader's.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/device_params.h"

namespace tools {

struct DriveImage {
    std::string Name;  // "A: (file:floppy.img)"
    std::vector<uint8_t> Bytes;
    image::DeviceParamsFields Fields;  // the geometry read
};

// Throws ToolError: ExitUsage for a bad operand, ExitDrive for a drive that
// cannot be used, ExitTracks for a sector that cannot be read,
// ExitInterrupted for Ctrl-C. `quiet`: no progress line.
DriveImage ReadWholeDrive(const std::string& operand, bool quiet);

}  // namespace tools
