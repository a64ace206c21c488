// Drives on Linux block devices: legacy floppy drives (/dev/fdN) through the floppy driver's
// ioctls, and any other block device or file (USB floppies /dev/sdX) as a disk of diskette
// size whose geometry comes from its capacity.
#pragma once

#include "platform/media/drive.h"

#include <memory>
#include <optional>
#include <string>

namespace media {

// Chooses the backend by the node: the floppy driver's major number gives the floppy backend.
std::unique_ptr<Drive> CreateDeviceDrive(const std::string& path,
                                         std::optional<DeviceType> driveType);
std::unique_ptr<Drive> CreateFloppyDevice(const std::string& path,
                                          std::optional<DeviceType> driveType);
std::unique_ptr<Drive> CreateBlockDiskette(const std::string& path,
                                           std::optional<DeviceType> driveType);

}  // namespace media
