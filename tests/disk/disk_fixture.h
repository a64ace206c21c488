// Common ground of the writer's tests: the image's geometry and message
// texts, the writer's globals put back, a recording window and drives made
// from KOVA_DRIVE-style values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/drive_state.h"
#include "disk/track_writer.h"
#include "image/checksum.h"
#include "image/container.h"
#include "image/device_params.h"
#include "image/message_table.h"
#include "image/record_parser.h"
#include "image/restore_state.h"
#include "platform/os2/doscalls.h"
#include "pm/state/message_log.h"
#include "pm/state/restorer_state.h"
#include "tests/os2/drive_table_fixture.h"
#include "tests/os2/fake_window.h"

namespace disk_test {

// 80 cylinders x 2 heads x 18 sectors x 512 bytes.
inline constexpr std::size_t k144 = 1474560;

// The texts the writer logs, as the image carries them.
inline std::vector<std::string> MessageTexts() {
    // Indexes not set below stay empty strings, so each slot still has a text to point at.
    std::vector<std::string> texts(image::MessageIndexCount);
    texts[image::MsgNotRemovable] = "Will not process a not removable media";
    texts[image::MsgWriteError] = "Write error, be sure the diskette is not write protected";
    texts[image::MsgInterrupted] = "The operation was interrupted";
    texts[image::MsgPrefixedLine] = "\n%s %s";
    texts[image::MsgFormatError] = "Error formatting the output diskette";
    texts[image::MsgFormattingNotice] = "Formatting while copying";
    texts[image::MsgLetterNotCurrent] =
        "The diskette drive letter is not current, use only primary address.";
    texts[image::MsgSecondLetter] = "Do not use second logical address, use only primary address.";
    return texts;
}

// Gives each test the same starting point: the globals of image and os2 are shared by the whole
// test program, so whatever one test leaves in them would reach the next. A derived fixture that
// overrides SetUp or TearDown has to call the one here as well.
class DiskFixture : public ::testing::Test {
protected:
    void SetUp() override {
        texts_ = MessageTexts();
        // The table holds raw pointers into texts_, so texts_ must not grow or be reassigned after
        // this loop.
        for (std::string& t : texts_) pointers_.push_back(t.data());
        image::MessageTable = pointers_.data();
        image::MessageRecord.Count = static_cast<uint32_t>(pointers_.size());

        image::LastResult = image::FirstError = image::RestoreError = 0;
        image::FormatMode = image::WriteComplete = image::DriveParamsChanged = 0;
        image::CurrentCylinder = image::CurrentHead = 0;
        os2::DriveHandle = 0;
        os2::DriveLocked = 0;
        os2::ResetRestorerState();
        os2::DialogWindow = 0x100;
        fake_window::Reset();
        SetGeometry(80, 2, 18);
    }
    void TearDown() override {
        // Closes a drive that the test left open; several tests end with DriveHandle still set.
        if (os2::DriveHandle) DosClose(os2::DriveHandle);
        os2::DriveHandle = 0;
        os2::FreeTrackBuffers();
        // The table points into pointers_, which goes away with the fixture.
        image::MessageTable = nullptr;
        image::MessageRecord.Count = 0;
    }

    // The image's block: cylinders x heads x sectors of `bytes`.
    static void SetGeometry(USHORT cylinders, USHORT heads, USHORT sectors, USHORT bytes = 512) {
        image::DeviceParamsFields f;
        f.Bpb.bytesPerSector = bytes;
        f.Bpb.sectorsPerCluster = 1;
        f.Bpb.reservedSectors = 1;
        f.Bpb.fatCount = 2;
        f.Bpb.rootEntries = 224;
        // For the default geometry 80 x 2 x 18 = 2880; the product has to fit 16 bits.
        f.Bpb.totalSectors = static_cast<USHORT>(cylinders * heads * sectors);
        f.Bpb.mediaDescriptor = 0xF0;
        f.Bpb.sectorsPerFat = 9;
        f.Bpb.sectorsPerTrack = sectors;
        f.Bpb.heads = heads;
        f.Cylinders = cylinders;
        f.DeviceType = 7;
        // The fields are packed into the block and unpacked again, so that the block and the
        // values unpacked from it agree. CylinderCount is set on its own below.
        image::TargetParams = image::MakeDeviceParams(f);
        image::UnpackDeviceParams(image::TargetParams);
        image::CylinderCount = cylinders;
    }

    // The lines of the message list box, oldest first as the tests compare them;
    // fake_window::Reset empties it.
    static std::vector<std::string> Log() { return fake_window::Items(os2::MessageLogId); }

    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

}  // namespace disk_test
