/*
 * Defines the drive state that the disk code shares, and sends parameter blocks to the open drive.
 */
#include "disk/drive_state.h"

#include "image/restore_state.h"
#include "platform/os2/device_control.h"
#include "platform/os2/doscalls.h"

namespace os2 {

HFILE DriveHandle = 0;
USHORT DriveLocked = 0;

BYTE CommandPacket = 0;
BYTE AnswerPacket = 0;
BYTE FormatDataByte = 0;

image::DeviceParams DriveDefaultParams;
image::DeviceParams MediumParams;

USHORT SetDriveParams(BYTE command, image::DeviceParams& params) {
    CommandPacket = command;
    image::DriveParamsChanged = 1;
    // LastResult keeps its earlier value on this path, though the change flag is already set.
    if (DriveHandle == 0) return 0;
    image::LastResult =
        DosDevIOCtl(params.Bytes, &CommandPacket, DSK_SETDEVICEPARAMS, IOCTL_DISK, DriveHandle);
    return image::LastResult;
}

}  // namespace os2
