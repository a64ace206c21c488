// The flags of a drive's KOVA_DRIVE_ value that hold for every kind of drive.
#pragma once

#include "platform/media/drive.h"

#include <memory>
#include <optional>

namespace media {

struct DriveFlags {
    bool readOnly = false;                   // writes and formats answer 19
    bool empty = false;                      // no medium: medium operations answer 21
    std::optional<std::uint16_t> cylinders;  // cylinders in every parameter answer
    std::optional<DeviceType> deviceType;    // device type in every parameter answer
};

std::shared_ptr<Drive> ApplyDriveFlags(std::shared_ptr<Drive> drive, const DriveFlags& flags);

}  // namespace media
