// The DRIVE operand of kova write, read and drives: a letter ("a:") under the
// restorers' KOVA_DRIVE_* rules and defaults, or the path of a device.
#pragma once

#include <memory>
#include <string>

#include "platform/media/drive.h"
#include "platform/media/drive_table.h"

namespace tools {

struct DriveTarget {
    std::string Name;      // "A:" as the media log writes it, or the device path
    std::string Describe;  // "A: (device:/dev/fd0)" for messages
    std::shared_ptr<media::Drive> Drive;

    // What a message about the drive starts with: the letter, which carries
    // its colon ("A:"), or the device path and a colon ("/dev/fd0:").
    std::string Subject() const { return IsLetter() ? Name : Name + ":"; }
    bool IsLetter() const { return Name.size() == 2 && Name[1] == ':'; }
};

// The table of this process's drive letters (KOVA_DRIVE_*, KOVA_MEDIA_LOG).
// Throws ToolError(ExitUsage) for a bad KOVA_DRIVE_* value.
media::DriveTable LoadDrives();

// Throws ToolError(ExitDrive) unless the target is a diskette drive; for a
// letter with no drive, with VirtualDriveHint as its hint.
void RequireDisketteDrive(const DriveTarget& target);

// The line that points a user without the drive `letter` to a virtual
// diskette: "... KOVA_DRIVE_A=file:floppy.img ...".
std::string VirtualDriveHint(char letter);

// "a", "a:", "A:" name a letter; anything with a '/' is a device path. Throws
// ToolError(ExitUsage) for any other operand.
DriveTarget OpenDriveTarget(const std::string& operand);

// The letter's entry as KIND[:TARGET], e.g. "device:/dev/fd0", "file:a.img", "fixed".
std::string EntryText(const media::DriveEntry& entry);

// What a drive's return code means for the user, e.g. "no diskette in the drive".
std::string DriveCodeText(media::Code code);
// The same for the code that stopped a write or read: a drive that refused to be used (a file
// that is no diskette image, a mounted or busy device) says why.
std::string DriveStopText(media::Drive& drive, media::Code code);

}  // namespace tools
