/*
 * Carries a restore onto the diskette one track per call, through the DOS drive services. A
 * preparing call queries the drive, allocates the two track buffers and settles whether to format.
 * Each later call adds image::TrackBuffer to the checksum and hands DosTrackSteps to
 * image::WriteTrackPasses, which calls back to format, write and read back. Position, geometry,
 * format mode and error codes are shared through the image namespace, so preparation must come
 * first and the buffer must be full before each writing call.
 */
#include "dos/track_writer.h"

#include <cstdlib>

#include "dos/console_dialogue.h"
#include "dos/dos_state.h"
#include "dos/drive_access.h"
#include "dos/runtime.h"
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
#include "platform/dos/interrupts.h"
#include "platform/dos/services.h"

namespace dos {

namespace dp = image::dp;
using encoding::PutU16;

namespace {

// The DOS environment of Windows NT answers version 5 and true version 5.50.
bool RunsUnderNt() {
    Registers v;
    v.AX = 0x3000;
    Int21h(v);
    Registers t;
    t.AX = 0x3306;
    Int21h(t);
    return v.AL() == 5 && t.BL() == 5 && t.BH() == 50;
}

// Tries up to three times and returns the last code, 0 at the first success. Another try cannot
// help a write-protected diskette, so a caller may have code 19 end the loop at once.
uint16_t FormatAttempts(uint16_t head, uint16_t cylinder, bool stopOnWriteProtect) {
    uint16_t code = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        code = FormatAndVerifyTrack(head, cylinder);
        if (code == 0 || (stopOnWriteProtect && code == 19)) break;
    }
    return code;
}

uint16_t WriteCurrent() {
    return WriteTrack(DriveNumber(), image::TrackBuffer, image::CurrentHead, image::CurrentCylinder,
                      0, image::SectorsPerTrack);
}

uint16_t ReadBackCurrent() {
    return ReadTrack(DriveNumber(), ReadBackBuffer, image::CurrentHead, image::CurrentCylinder, 0,
                     image::SectorsPerTrack);
}

uint16_t Prepare() {
    if (image::CurrentHead != 0 || image::CurrentCylinder != 0) return 0;
    const uint16_t code = QueryDeviceParams(0, DriveDefaultParams);
    ReportFailure(code, site::WriterDefaultQuery);
    if (code != 0) return code;
    QueryDeviceParams(1, MediumParams);

    image::TrackBytes = static_cast<uint16_t>(image::BytesPerSector * image::SectorsPerTrack);
    // 512 bytes by 18 sectors give 9216. A product of 0, or of 65536 cut to 16 bits, ends here
    // rather than asking malloc for nothing.
    if (image::TrackBytes == 0) return image::NotEnoughMemory;
    image::TrackBuffer = static_cast<uint8_t*>(std::malloc(image::TrackBytes));
    ReadBackBuffer = static_cast<uint8_t*>(std::malloc(image::TrackBytes));
    if (!image::TrackBuffer || !ReadBackBuffer) return image::NotEnoughMemory;
    image::CurrentHead = 0;
    image::CurrentCylinder = 0;

    // A first track that cannot be read with the image's sector count calls for formatting. A
    // readable one may still differ: a 9-sector image can read well from an 18-sector diskette,
    // and comparing 18 with 9 then sets the mode.
    if (ReadTrack(DriveNumber(), ReadBackBuffer, 0, 0, 0, image::SectorsPerTrack) != 0) {
        image::FormatMode = 1;
    } else if (!image::FormatMode && MediumParams.Bytes[encoding::bpb::kSectorsPerTrack] !=
                                         static_cast<uint8_t>(image::SectorsPerTrack)) {
        image::FormatMode = 1;
    }
    if (image::FormatMode) {
        ShowFormattingNotice();
        SetImageParams();
    }
    image::ResetChecksum();
    return 0;
}

}  // namespace

void ShowFormattingNotice() { PrintPrefixed(image::MsgFormattingNotice); }

void ShowDriveCodeLine(uint16_t code) {
    if (code != error::NotSupported) return;
    RtPrintf(StdErr, "KOVA: %c: %s\n", DriveName[0] & ~0x20, DriveNotSupportedText);
}

void ShowPercent() {
    const uint32_t cylinders = image::CylinderCount != 0 ? image::CylinderCount.load() : 1u;
    // At cylinder 39 of 80 this is 4000 / 80 = 50. Above 98 it shows 100, which also caps a
    // cylinder at or past the count; the 1 put in for a count of 0 avoids a division by zero.
    uint32_t p = (uint32_t{image::CurrentCylinder} + 1) * 100u / cylinders;
    if (p > 98) p = 100;
    if (!NoPercentDisplay)
        RtPrintf(StdErr, "\r%03u%s", static_cast<unsigned>(p), " percent copied");
}

void SetImageParams() {
    uint8_t* b = image::TargetParams.Bytes;
    PutU16(b + encoding::bpb::kBytesPerSector, image::BytesPerSector);
    b[encoding::bpb::kSectorsPerCluster] = image::SectorsPerCluster;
    PutU16(b + encoding::bpb::kReservedSectors, image::ReservedSectors);
    b[encoding::bpb::kFatCount] = image::FatCount;
    PutU16(b + encoding::bpb::kRootEntries, image::RootEntries);
    PutU16(b + encoding::bpb::kTotalSectors, image::TotalSectors);
    b[encoding::bpb::kMediaDescriptor] = image::MediaDescriptor;
    PutU16(b + encoding::bpb::kSectorsPerFat, image::SectorsPerFat);
    PutU16(b + encoding::bpb::kSectorsPerTrack, image::SectorsPerTrack);
    PutU16(b + encoding::bpb::kHeads, image::HeadCount);
    b[dp::Cylinders] = static_cast<uint8_t>(image::CylinderCount);
    b[dp::DeviceType] = image::DeviceType;
    b[dp::DeviceAttributes] = 1;
    SetDriveParams(2, image::TargetParams);
    ReportFailure(image::LastResult, site::SetImageParams);
}

uint16_t FormatTrack(uint16_t head, uint16_t cylinder) {
    // The flag is set only under NT, where the notice and its one-second pause come once; on other
    // systems the version is asked again for each track formatted.
    if (!NtNoticeShown && RunsUnderNt()) {
        RtPuts(StdOut, image::Message(image::MsgFormatBeforeUse));
        NtNoticeShown = 1;
        WaitMilliseconds(1000);
    }
    uint16_t code = FormatAttempts(head, cylinder, true);
    if (code == 19) {
        image::RestoreError = 19;
        return 19;
    }
    if (code != 27) return code & 0xFF;

    // Sector not found: put the drive's own parameters back, format once,
    // then send the image's parameters as the new defaults and try again.
    SetDriveParams(0, DriveDefaultParams);
    ReportFailure(image::LastResult, site::FormatRecoverySetDefault);
    // This one format's code is dropped; the result comes from the attempts made after the image's
    // parameters are set.
    FormatAndVerifyTrack(head, cylinder);
    QueryDeviceParams(1, MediumParams);
    SetDriveParams(1, image::TargetParams);
    ReportFailure(image::LastResult, site::FormatRecoverySetTarget);
    code = FormatAttempts(head, cylinder, false);
    if (code == 27) PrintPrefixed(image::MsgFormatError);
    return code & 0xFF;
}

namespace {

// One track's steps through the drive services.
struct DosTrackSteps final : image::TrackSteps {
    image::TrackPasses track;

    uint16_t Format(bool afterFailedWrite) override {
        const uint16_t code = FormatTrack(image::CurrentHead, image::CurrentCylinder);
        // Keeps the first error only, and not one from a format that follows a failed write.
        if (!afterFailedWrite && code == 21 && image::FirstError == 0) image::FirstError = 21;
        return code;
    }
    uint16_t Write(bool again) override {
        const uint16_t code = WriteCurrent();
        if (!again && code == 19) image::RestoreError = 19;
        return code;
    }
    uint16_t ReadBack() override { return ReadBackCurrent(); }
    void EnterFormatMode() override {
        ShowFormattingNotice();
        image::FormatMode = 1;
    }
    void PassFailed(uint16_t code) override { track.Failed(code); }
    void PassSucceeded() override { track.Succeeded(); }
    void AfterWrite() override { ShowPercent(); }
};

}  // namespace

uint16_t WriteNextTrack(uint16_t prepare) {
    if (prepare) return Prepare();

    image::UpdateChecksum(image::TrackBuffer, image::TrackBytes);
    image::ComputedChecksum = image::RunningChecksum;
    DosTrackSteps steps;
    bool formatMode = image::FormatMode != 0;
    const image::TrackPassOutcome outcome = image::WriteTrackPasses(steps, formatMode, false);
    // A stop code leaves before Finish and before the position moves, so the current head and
    // cylinder still name this track.
    if (outcome.Stop) return outcome.Stop;
    steps.track.Finish();

    if (image::CurrentHead + 1 < image::HeadCount) {
        ++image::CurrentHead;
    } else if (image::CurrentCylinder < image::CylinderCount) {
        // With 2 heads and 80 cylinders, head 1 of cylinder 79 moves to head 0 of cylinder 80, one
        // past the end, which the next test takes as finished.
        ++image::CurrentCylinder;
        image::CurrentHead = 0;
    }
    if (image::CurrentHead == 0 && image::CurrentCylinder == image::CylinderCount) {
        // The verdict's text is written once, at the end of the restore.
        if (image::RestoreError != 0) {
            image::WriteComplete = 0;
            return image::RestoreError;
        }
        image::WriteComplete = 1;
    }
    return 0;
}

}  // namespace dos
