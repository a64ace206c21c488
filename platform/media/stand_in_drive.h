// Drives that a restore never writes to but that the drive checks and the drive list must tell
// apart: fixed disks, CD-ROM, tape, optical and network drives, and letters without a drive.
#pragma once

#include "platform/media/drive.h"

#include <memory>

namespace media {

// kind is one of kFixed, kCdRom, kTape, kOptical, kRemote, kNone.
std::unique_ptr<Drive> CreateStandInDrive(DriveKind kind);

// A second letter of a drive: every operation goes to the drive of the letter `owner`.
std::unique_ptr<Drive> CreateAliasDrive(char owner, std::shared_ptr<Drive> drive);

}  // namespace media
