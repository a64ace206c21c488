// A diskette drive whose medium is a raw image file in writing order (cylinder, head, sector).
#pragma once

#include "platform/media/drive.h"

#include <memory>
#include <optional>
#include <string>

namespace media {

// driveType: the kind of drive to behave as; by default the one the file's size suggests
// (2.88M, 1.2M, 360K, else a 1.44M 3.5" drive).
std::unique_ptr<Drive> CreateVirtualDiskette(const std::string& path,
                                             std::optional<DeviceType> driveType);

// Byte written into every sector of a freshly formatted track.
inline constexpr std::uint8_t kFormatFill = 0xF6;

}  // namespace media
