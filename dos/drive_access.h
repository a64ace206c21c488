// The diskette through the generic device control of DOS: the device
// parameter queries and sets, reads and writes of one track, format and
// verify, and the check of the target drive.
#pragma once

#include <cstdint>

#include "image/device_params.h"

namespace dos {

// The drive number of DriveName (A: = 1), computed again at each call.
uint8_t DriveNumber();

// Results of CheckTargetDrive besides a DOS error code.
enum DriveCheck : uint16_t {
    MediumMatches = 0,
    FormattingNeeded = 1,
    MediumUnreadable = 2,
};
uint16_t CheckTargetDrive(const char* name);

// Get device parameters with the preset: special 0 the drive's defaults, 1
// the medium in the drive. The packet is copied into `destination` also
// after a failed query. Returns LastResult.
uint16_t QueryDeviceParams(uint8_t special, image::DeviceParams& destination);

// Set device parameters: command 0 (specials 5 then 4), 1 (4 then 5) or 2 (5).
uint16_t SetDriveParams(uint16_t command, const image::DeviceParams& block);

uint16_t ReadTrack(uint8_t drive, uint8_t* buffer, uint16_t head, uint16_t cylinder,
                   uint16_t firstSector, uint16_t count);
uint16_t WriteTrack(uint8_t drive, uint8_t* buffer, uint16_t head, uint16_t cylinder,
                    uint16_t firstSector, uint16_t count);
uint16_t FormatAndVerifyTrack(uint16_t head, uint16_t cylinder);

// The 36-byte block whose BPB presets every query.
extern const image::DeviceParams DeviceParamsTemplate;

}  // namespace dos
