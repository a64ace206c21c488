/*
 * Writes an image to a diskette track by track through the OS/2 disk controls. A preparing call
 * comes first: it reads the drive's parameters, allocates the buffers and the track layout, and
 * tries a read to choose whether to format. Each later call adds TrackBuffer to the checksum, runs
 * the write passes through OsTrackSteps and moves the shared position on by one head or cylinder.
 * That position, the buffers and LastResult are globals, so the calls must come in track order,
 * with TrackBuffer filled before each write.
 */
#include "disk/track_writer.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "disk/drive_state.h"
#include "disk/track_packets.h"
#include "encoding/bpb.h"
#include "encoding/byte_order.h"
#include "image/checksum.h"
#include "image/container.h"
#include "image/device_params.h"
#include "image/message_table.h"
#include "image/outcome.h"
#include "image/restore_state.h"
#include "image/result_codes.h"
#include "image/track_passes.h"
#include "platform/os2/device_control.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/win/pmwin.h"
#include "pm/state/message_log.h"
#include "pm/state/restorer_state.h"

namespace os2 {

BYTE* ReadBackBuffer = nullptr;

namespace {

constexpr BYTE kFormatAttempts = 3;
constexpr USHORT kAnnouncedSectorBytes = 512;  // sector size in every track layout entry

void WriteProtected() {
    // FirstError keeps the earliest code of the restore, while RestoreError is overwritten each
    // time.
    if (image::FirstError == 0) image::FirstError = image::WriteProtected;
    image::RestoreError = image::WriteProtected;
}

USHORT TrackControl(USHORT function, BYTE* buffer) {
    // The layout is shared by reads and writes and the position moves between tracks, so its
    // header is written anew before each transfer. The transfer covers the whole track, and the
    // buffer must hold SectorsPerTrack sectors of 512 bytes.
    SetTrackLayoutHeader(image::CurrentHead, image::CurrentCylinder, image::SectorsPerTrack);
    image::LastResult = DosDevIOCtl(buffer, TrackLayout, function, IOCTL_DISK, DriveHandle);
    return image::LastResult;
}

BYTE FormatAttempt() {
    image::LastResult =
        DosDevIOCtl(&FormatDataByte, TrackFormat.Bytes, DSK_FORMATVERIFY, IOCTL_DISK, DriveHandle);
    // Callers compare only the low byte: a result of 0xFF13 counts as 19. LastResult keeps the
    // full word.
    return LOBYTE(image::LastResult);
}

// A format failure ends the track call; 19 is write protection. The
// verdict's text is logged once, at the end of the restore.
USHORT FormatCurrentTrack(bool& failed) {
    USHORT r = FormatTrack(image::BytesPerSector, image::SectorsPerTrack, image::CurrentHead,
                           image::CurrentCylinder);
    failed = r != 0;
    if (r == image::WriteProtected && image::FirstError == 0)
        image::FirstError = image::WriteProtected;
    return r;
}

USHORT Prepare() {
    // CommandPacket selects which parameters a query answers with, so it is set again before each
    // one: first the recommended ones, then those of the medium.
    CommandPacket = GETPARAMS_RECOMMENDED;
    image::LastResult = DosDevIOCtl(DriveDefaultParams.Bytes, &CommandPacket, DSK_GETDEVICEPARAMS,
                                    IOCTL_DISK, DriveHandle);
    ReportSystemError(image::LastResult, 74);
    CommandPacket = GETPARAMS_MEDIUM;
    image::LastResult = DosDevIOCtl(MediumParams.Bytes, &CommandPacket, DSK_GETDEVICEPARAMS,
                                    IOCTL_DISK, DriveHandle);

    image::TrackBytes = static_cast<USHORT>(image::BytesPerSector * image::SectorsPerTrack);
    FreeTrackBuffers();
    // The track layout announces 512-byte sectors whatever the image's sector
    // size, and a transfer moves what the layout announces: a buffer is never
    // shorter than that, so that images with smaller sectors (or a track
    // length beyond 16 bits) cannot make a transfer run past its end.
    std::size_t bufferBytes = std::max<std::size_t>(
        image::TrackBytes, std::size_t{kAnnouncedSectorBytes} * image::SectorsPerTrack);
    // With 26 sectors of 128 bytes the image needs 3328 bytes, but the layout announces 26 x 512 =
    // 13312, and that is what gets allocated.
    image::TrackBuffer = new (std::nothrow) BYTE[bufferBytes]();
    ReadBackBuffer = image::TrackBuffer ? new (std::nothrow) BYTE[bufferBytes]() : nullptr;
    if (!image::TrackBuffer || !ReadBackBuffer) {
        // Releases the first buffer when only the second allocation failed, so no half-prepared
        // state stays behind.
        FreeTrackBuffers();
        return image::NotEnoughMemory;
    }
    image::CurrentCylinder = 0;
    image::CurrentHead = 0;
    BuildTrackLayout();

    // Needs the position at 0/0 and the layout built above. The data is not used; only the result
    // counts. An unreadable first track, or a medium with another number of sectors per track,
    // turns formatting on. A FormatMode that is already set stays set.
    USHORT read = TrackControl(DSK_READTRACK, ReadBackBuffer);
    BYTE mediumSectors = MediumParams.Bytes[encoding::bpb::kSectorsPerTrack];
    if (read != 0 || mediumSectors != image::SectorsPerTrack) image::FormatMode = 1;
    if (image::FormatMode) {
        ShowFormattingNotice();
        SetImageParams();
    }
    image::ResetChecksum();
    return 0;
}

// One track's steps through the drive's track controls.
struct OsTrackSteps final : image::TrackSteps {
    image::TrackPasses track;

    uint16_t Format(bool) override {
        bool failed = false;
        const USHORT r = FormatCurrentTrack(failed);
        return failed ? r : 0;
    }
    uint16_t Write(bool again) override {
        const USHORT rc = TrackControl(DSK_WRITETRACK, image::TrackBuffer);
        // Write protection is recorded on a first write only; a repeated write just hands the code
        // back.
        if (!again && rc == image::WriteProtected) WriteProtected();
        return rc;
    }
    uint16_t ReadBack() override { return TrackControl(DSK_READTRACK, ReadBackBuffer); }
    void EnterFormatMode() override {
        ShowFormattingNotice();
        // WriteTrack works with a local copy of the mode, so it is this global that makes the
        // following tracks start with formatting.
        image::FormatMode = 1;
    }
    void PassFailed(uint16_t code) override { track.Failed(code); }
    void PassSucceeded() override { track.Succeeded(); }
};

USHORT WriteTrack() {
    // The checksum covers TrackBytes bytes of the image data, taken once per track before any
    // pass, so repeated writes cannot count a track twice.
    image::UpdateChecksum(image::TrackBuffer, image::TrackBytes);
    image::ComputedChecksum = image::RunningChecksum;

    OsTrackSteps steps;
    bool formatMode = image::FormatMode != 0;
    const image::TrackPassOutcome outcome = image::WriteTrackPasses(steps, formatMode, false);
    // A stop leaves the position where it is: neither head nor cylinder has moved on.
    if (outcome.Stop) return outcome.Stop;
    steps.track.Finish();

    // Heads run fastest. With 80 cylinders and 2 heads, 0/0 is followed by 0/1 and then 1/0; after
    // 79/1 the position becomes 80/0, which is the end mark tested below.
    if (image::CurrentHead < image::HeadCount - 1) {
        ++image::CurrentHead;
    } else if (image::CurrentCylinder < image::CylinderCount) {
        ++image::CurrentCylinder;
        image::CurrentHead = 0;
    }
    if (image::CurrentHead != 0 || image::CurrentCylinder != image::CylinderCount) return 0;

    // An error that did not stop the restore shows up here, after the last track: the write then
    // counts as incomplete and the recorded code is the answer.
    if (image::RestoreError != 0) {
        image::WriteComplete = 0;
        return image::RestoreError;
    }
    image::WriteComplete = 1;
    return 0;
}

}  // namespace

USHORT WriteNextTrack(USHORT prepare) {
    if (prepare) {
        // A preparing call at any other position does nothing, so it cannot discard the buffers in
        // the middle of a restore.
        if (image::CurrentCylinder != 0 || image::CurrentHead != 0) return 0;
        return Prepare();
    }
    return WriteTrack();
}

void BuildTrackLayout() {
    // Prepare has already freed the old layout; this covers a call made while one still exists.
    if (TrackLayoutExists) {
        delete[] TrackLayout;
        TrackLayout = nullptr;
        TrackLayoutExists = 0;
    }
    TrackLayout = new (std::nothrow) BYTE[TrackLayoutSize(image::SectorsPerTrack)];
    if (!TrackLayout) {
        // TrackLayoutExists stays 0 on this path, which turns SetTrackLayoutHeader into a no-op
        // instead of a write through null.
        ReportSystemError(image::NotEnoughMemory, 130);
        return;
    }
    TrackLayoutExists = 1;
    for (USHORT k = 0; k < image::SectorsPerTrack; ++k) {
        // Each entry is a sector number and a size: for k = 8 it lies at offset 9 + 4 x 8 = 41 and
        // holds 9 and 512.
        BYTE* entry = TrackLayout + TRACK_LAYOUT_HEADER + TRACK_LAYOUT_ENTRY * k;
        encoding::PutU16(entry, static_cast<USHORT>(k + 1));
        encoding::PutU16(entry + 2, kAnnouncedSectorBytes);
    }
}

void SetImageParams() {
    // The value stays in the shared block, which the recovery in FormatTrack sends as well.
    image::TargetParams.Bytes[image::dp::DeviceAttributes] = 1;
    ReportSystemError(SetDriveParams(SETPARAMS_MEDIUM, image::TargetParams), 128);
}

USHORT FormatTrack(USHORT bytesPerSector, USHORT sectorsPerTrack, USHORT head, USHORT cylinder) {
    // The packet has room for 65 sectors; a geometry beyond it is refused
    // before anything is sent.
    if (!FillTrackFormat(bytesPerSector, sectorsPerTrack, head, cylinder))
        return ERROR_INVALID_PARAMETER;

    BYTE result = 0;
    for (BYTE attempt = 0; attempt < kFormatAttempts; ++attempt) {
        result = FormatAttempt();
        // Retrying cannot help against write protection, so it ends the attempts at once. Other
        // codes use up all three.
        if (result == image::WriteProtected) {
            WriteProtected();
            return image::WriteProtected;
        }
        if (result == 0) break;
    }
    // Success and failures other than "sector not found" leave here with the last code; no line is
    // logged for them at this point.
    if (result != image::SectorNotFound) return result;

    // The recovery sets the drive's own parameters, reads those of the medium again and then sets
    // the image's parameters as the default, in that order, before the second round of attempts.
    ReportSystemError(SetDriveParams(SETPARAMS_FROM_MEDIUM, DriveDefaultParams), 52);
    CommandPacket = GETPARAMS_MEDIUM;
    image::LastResult = DosDevIOCtl(MediumParams.Bytes, &CommandPacket, DSK_GETDEVICEPARAMS,
                                    IOCTL_DISK, DriveHandle);
    SetDriveParams(SETPARAMS_DEFAULT, image::TargetParams);
    for (BYTE attempt = 0; attempt < kFormatAttempts; ++attempt) {
        result = FormatAttempt();
        if (result == 0) break;
    }
    // A recovery that took is no error.
    if (result != 0) AppendLogLine(image::Message(image::MsgFormatError));
    return result;
}

void LogDriveCodeLine(USHORT code) {
    if (code != ERROR_NOT_SUPPORTED) return;
    char line[80];
    // Clearing bit 0x20 makes the drive letter a capital: 'a' (0x61) becomes 'A' (0x41). Text
    // beyond 79 characters is cut off.
    std::snprintf(line, sizeof line, "KOVA: %c: %s", DriveName[0] & ~0x20, DriveNotSupportedText);
    AppendLogLine(line);
    std::fprintf(stderr, "%s\n", line);
}

void ShowFormattingNotice() { AppendLogLine(image::Message(image::MsgFormattingNotice)); }

void FreeTrackBuffers() {
    // Deleting null does nothing, and each pointer is cleared afterwards, so this may run
    // repeatedly or after a partly failed allocation.
    delete[] image::TrackBuffer;
    image::TrackBuffer = nullptr;
    delete[] ReadBackBuffer;
    ReadBackBuffer = nullptr;
    delete[] TrackLayout;
    TrackLayout = nullptr;
    // Must change together with the pointer, since SetTrackLayoutHeader and BuildTrackLayout test
    // the flag and not the pointer.
    TrackLayoutExists = 0;
}

}  // namespace os2
