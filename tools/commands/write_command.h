// kova write: a diskette image onto a drive. The image may come from any
// reader (a raw image, a self-restoring file, an archival format); the drive
// part takes the raw bytes and their geometry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/device_params.h"
#include "tools/drives/diskette_writer.h"

namespace tools {

struct WriteRequest {
    std::vector<uint8_t> Image;        // raw sectors in cylinder, head, sector order
    image::DeviceParamsFields Fields;  // geometry and the parameters sent to the drive
    std::string Drive;                 // "a:" or a device path
    WriteSettings Settings;
    bool Quiet = false;      // no progress, no summary
    std::string SourceName;  // for messages
    // The checksum the source stores for the image, compared at the end.
    std::optional<uint16_t> StoredChecksum;
};

// Writes the image and reports on standard error; answers kova's exit code
// (0, ExitDrive, ExitTracks, ExitInterrupted). Throws ToolError for a bad
// DRIVE operand or an image that does not match its geometry.
int WriteImageToDrive(const WriteRequest& request);

}  // namespace tools
