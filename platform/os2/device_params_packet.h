// The 36-byte device-parameter packet of the get and set parameter controls,
// to and from the media layer's values.
#pragma once

#include "platform/media/drive.h"
#include "platform/os2/device_control.h"
#include "platform/os2/os2_types.h"

namespace os2::detail {

media::DriveParams UnpackDriveParams(const BYTE packet[DEVICE_PARAMS_SIZE]);
void PackDriveParams(const media::DriveParams& params, BYTE packet[DEVICE_PARAMS_SIZE]);

}  // namespace os2::detail
