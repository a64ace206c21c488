/*
 * Opens the target drive as a raw device and compares the geometry of its medium with the image's.
 * After the open come the B: mapping query, the lock, the removable test and the medium query,
 * each sending its packets through the shared drive state and leaving its code in LastResult. An
 * early return after a successful open leaves DriveHandle set, so ReleaseDrive has to follow
 * failures as well as successes.
 */
#include "disk/drive_check.h"

#include <initializer_list>

#include "disk/drive_state.h"
#include "encoding/bpb.h"
#include "encoding/byte_order.h"
#include "image/device_params.h"
#include "image/message_table.h"
#include "image/restore_state.h"
#include "image/result_codes.h"
#include "platform/os2/device_control.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/win/pmwin.h"
#include "pm/state/message_log.h"

namespace os2 {
namespace {

// DASD opens the drive itself instead of a file on it, which the sector-level controls need.
constexpr USHORT kDriveOpenMode = OPEN_FLAGS_DASD | OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_NO_CACHE |
                                  OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE |
                                  OPEN_ACCESS_READWRITE;  // 0xD0C2
static_assert(kDriveOpenMode == 0xD0C2);

bool OneOf(USHORT value, std::initializer_list<USHORT> values) {
    for (USHORT v : values)
        if (v == value) return true;
    return false;
}

// The medium's sectors per track and heads, with the image's total sector
// count spread over them, must give the image's geometry.
USHORT SameFormatTest() {
    USHORT s = encoding::GetU16(MediumParams.Bytes + encoding::bpb::kSectorsPerTrack);
    USHORT h = encoding::GetU16(MediumParams.Bytes + encoding::bpb::kHeads);
    // Testing both values against fixed sets first also keeps zero out of the division below. With
    // 18 sectors, 2 heads and 2880 sectors in total, 2880 / 36 gives 80 cylinders.
    if (!OneOf(s, {8, 9, 15, 18, 23, 25, 36})) return 1;
    if (h != 1 && h != 2) return 1;
    USHORT q = static_cast<USHORT>(image::TotalSectors / static_cast<USHORT>(s * h));
    if (!OneOf(q, {40, 77, 80})) return 1;
    if (s != image::SectorsPerTrack) return 1;
    if (h != image::HeadCount) return 1;
    if (q != image::CylinderCount) return 1;
    return 0;
}

}  // namespace

USHORT OpenTargetDrive(const char* driveName) {
    USHORT action = 0;
    image::LastResult =
        DosOpen(driveName, &DriveHandle, &action, 0, 0, FILE_OPEN, kDriveOpenMode, 0);
    switch (image::LastResult) {
        case 0:
            break;
        case image::InvalidDrive:
            return image::InvalidDrive;
        case image::NotReady:
            return image::NotReady;
        case image::DiskChange:
            AppendLogLine(image::Message(image::MsgLetterNotCurrent));
            return image::DiskChange;
        default:
            return image::LastResult;
    }

    if (driveName[0] == 'b' || driveName[0] == 'B') {
        // The answer starts nonzero, so only a call that writes 0 there lets B: through as a drive
        // of its own.
        AnswerPacket = 2;
        CommandPacket = 0;
        image::LastResult =
            DosDevIOCtl(&AnswerPacket, &CommandPacket, DSK_GETLOGICALMAP, IOCTL_DISK, DriveHandle);
        if (AnswerPacket != 0) {
            AppendLogLine(image::Message(image::MsgSecondLetter));
            return image::DiskChange;
        }
        if (image::LastResult != 0) {
            if (image::LastResult != image::NotReady) ReportSystemError(image::LastResult, 62);
            return image::LastResult == image::NotReady ? image::NotReady : 0;
        }
    }

    CommandPacket = 0;
    image::LastResult =
        DosDevIOCtl(&AnswerPacket, &CommandPacket, DSK_LOCKDRIVE, IOCTL_DISK, DriveHandle);
    // A refused lock does not stop the check; DriveLocked just stays as it was.
    if (image::LastResult == 0) DriveLocked = 1;

    // Starting from 0 means a query that writes no answer counts as removable and the check goes
    // on.
    AnswerPacket = 0;
    CommandPacket = 0;
    image::LastResult =
        DosDevIOCtl(&AnswerPacket, &CommandPacket, DSK_BLOCKREMOVABLE, IOCTL_DISK, DriveHandle);
    ReportSystemError(image::LastResult, 66);
    if (AnswerPacket != 0) {
        char line[512];
        image::FormatImageText(line, sizeof line, image::Message(image::MsgPrefixedLine), "ss",
                               image::MessagePrefix, image::Message(image::MsgNotRemovable));
        AppendLogLine(line);
        return image::NotRemovable;
    }

    CommandPacket = GETPARAMS_MEDIUM;
    image::LastResult = DosDevIOCtl(MediumParams.Bytes, &CommandPacket, DSK_GETDEVICEPARAMS,
                                    IOCTL_DISK, DriveHandle);
    // These two codes are taken as a medium without a readable format, so formatting is switched
    // on instead of the restore being given up.
    if (image::LastResult == image::ReadFault || image::LastResult == image::GeneralFailure) {
        image::FormatMode = 1;
        return 2;
    }
    return SameFormatTest();
}

void ReleaseDrive() {
    CommandPacket = 0;
    if (DriveHandle == 0) return;
    image::LastResult =
        DosDevIOCtl(&AnswerPacket, &CommandPacket, DSK_UNLOCKDRIVE, IOCTL_DISK, DriveHandle);
    if (image::LastResult == 0) DriveLocked = 0;
    if (image::LastResult != image::InvalidHandle) ReportSystemError(image::LastResult, 71);
    image::LastResult = DosClose(DriveHandle);
    // Cleared even if the close failed, so a second call returns early and never reuses the old
    // handle.
    DriveHandle = 0;
    ReportSystemError(image::LastResult, 72);
}

}  // namespace os2
