// The diskette writer's drive state, shared by the drive check, the track
// writer and the restore worker; all of it belongs to the worker thread.
// DriveName and CancelRequested, which the dialog sets, are in
// pm/state/restorer_state.h.
#pragma once

#include <cstddef>

#include "image/device_params.h"
#include "platform/os2/os2_types.h"

namespace os2 {

extern HFILE DriveHandle;   // the open target drive; 0 when none is open
extern USHORT DriveLocked;  // 1 while this program holds the drive locked

// One-byte packets of the controls that take a command or give an answer;
// each call site sets them right before its call.
extern BYTE CommandPacket;
extern BYTE AnswerPacket;
extern BYTE FormatDataByte;  // data packet of format-and-verify, always 0

// The drive's recommended parameters (read once by the writer's preparation,
// put back at the end) and the parameters of the medium in the drive.
extern image::DeviceParams DriveDefaultParams;
extern image::DeviceParams MediumParams;

// The one wrapper around a device control: sends `params` with set device
// parameters command 0, 1 or 2 to the open drive. Always marks the drive's
// parameters as changed; without an open drive it calls nothing and answers 0.
USHORT SetDriveParams(BYTE command, image::DeviceParams& params);

}  // namespace os2
