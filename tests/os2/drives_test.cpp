// Drives through the control program: direct-access opens, the queries by
// letter, the disk controls and their packets, the CD-ROM driver.
#include <gtest/gtest.h>

#include <cstring>

#include "encoding/bpb.h"
#include "encoding/byte_order.h"
#include "image/device_params.h"
#include "platform/os2/device_control.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/ioctl_record.h"
#include "tests/os2/drive_table_fixture.h"

namespace {

// Open mode for a whole drive: 0x8000 is the OS/2 direct-access bit, and the low byte 0xC2 asks
// for reading and writing while denying nothing to other opens. The track test depends on the
// write access.
constexpr USHORT kDirectAccess = 0xD0C2;
// 80 cylinders x 2 heads x 18 sectors x 512 bytes = 1474560, which is also the 2880 sectors that
// the device parameters test expects back.
constexpr std::size_t k144 = 1474560;

// One kind of drive with the return codes expected for it. PrintTo makes a failing case show its
// name instead of a dump of the row.
struct KindRow {
    friend void PrintTo(const KindRow& row, std::ostream* os) { *os << row.name; }
    const char* name;
    std::string value;  // KOVA_DRIVE_D value; "@" stands for the test's folder
    // Return code expected from DosQCurDir, 0 for success.
    USHORT currentDirectory;
    USHORT attachment;  // FSAT type, or 0 when the query fails with 15
    // Return code expected from the direct-access DosOpen; on 0 the test also closes the handle.
    USHORT open;
};

class DriveKindTest : public ::testing::TestWithParam<KindRow> {};

TEST_P(DriveKindTest, QueriesAndOpenAnswerForTheKind) {
    os2_test::DriveTableFixture drives;
    std::string value = GetParam().value;
    // The folder is known only at run time, so it is put in here. "file:@d144.img" becomes
    // "file:", the folder and "d144.img", which needs Path("") to end in a separator. The image is
    // created for the "blank" row too, but that row names missing.img, which stays absent.
    if (auto at = value.find('@'); at != std::string::npos) {
        drives.Diskette("d144.img", k144);
        value.replace(at, 1, drives.Path(""));
    }
    drives.Use({{'D', value}});

    BYTE path[260];
    USHORT length = sizeof path;
    // Drive numbers count from 1 in this call, so 4 is D:.
    EXPECT_EQ(DosQCurDir(4, path, &length), GetParam().currentDirectory);

    BYTE attach[100] = {};
    // The length is both input and output, so it has to be set again for the new buffer after
    // DosQCurDir has used it.
    length = sizeof attach;
    USHORT rc = DosQFSAttach("D:", 0, FSAIL_QUERYNAME, attach, &length, 0);
    if (GetParam().attachment == 0) {
        EXPECT_EQ(rc, ERROR_INVALID_DRIVE);
    } else {
        ASSERT_EQ(rc, NO_ERROR);
        // The answer begins with the attachment type as a 16-bit word, and the drive name starts
        // at offset 4.
        EXPECT_EQ(encoding::GetU16(attach), GetParam().attachment);
        EXPECT_STREQ(reinterpret_cast<const char*>(attach + 4), "D:");
    }

    HFILE h = 0;
    USHORT action = 0;
    // The lower-case letter checks that the drive name is matched without regard to case.
    EXPECT_EQ(DosOpen("d:", &h, &action, 0, 0, FILE_OPEN, kDirectAccess, 0), GetParam().open);
    if (GetParam().open == NO_ERROR) {
        EXPECT_EQ(DosClose(h), NO_ERROR);
    }
}

// A missing image still opens, so that it can be formatted, while the current directory query
// gives 27. An empty drive refuses both with 21. The attachment query succeeds for these two as
// well, since it does not depend on a medium. The row name becomes part of the test name, so it
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DriveKindTest,
    ::testing::Values(KindRow{"diskette", "file:@d144.img", 0, FSAT_LOCALDRV, 0},
                      KindRow{"blank", "file:@missing.img", 27, FSAT_LOCALDRV, 0},
                      KindRow{"empty", "file:@d144.img,empty", 21, FSAT_LOCALDRV, 21},
                      KindRow{"fixed", "fixed", 0, FSAT_LOCALDRV, 0},
                      KindRow{"cdrom", "cdrom", 0, FSAT_LOCALDRV, 0},
                      KindRow{"remote", "remote", 0, FSAT_REMOTEDRV, ERROR_NOT_SUPPORTED},
                      KindRow{"none", "none", 15, 0, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives each test a fresh table with a diskette under two letters, a fixed disk and two CD-ROM
// drives. D: is not named and is therefore "none".
class DiskControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        drives_.Use({{'A', "file:" + drives_.Diskette("a.img", k144)},
                     {'B', "alias:A"},
                     {'C', "fixed"},
                     {'E', "cdrom"},
                     {'F', "cdrom"}});
    }
    // Opens a drive for direct access; the caller closes the handle. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value, so a test goes on after
    // a failed open.
    HFILE Open(const char* name) {
        HFILE h = 0;
        USHORT action = 0;
        EXPECT_EQ(DosOpen(name, &h, &action, 0, 0, FILE_OPEN, kDirectAccess, 0), NO_ERROR);
        return h;
    }
    os2_test::DriveTableFixture drives_;
};

TEST_F(DiskControlTest, DeviceParametersComeAsThe36BytePacket) {
    HFILE a = Open("A:");
    BYTE command = GETPARAMS_MEDIUM;
    BYTE packet[DEVICE_PARAMS_SIZE];
    // The filler makes the reserved bytes prove something: they can be 0 afterwards only if the
    // call wrote them.
    std::memset(packet, 0xCC, sizeof packet);
    ASSERT_EQ(DosDevIOCtl(packet, &command, DSK_GETDEVICEPARAMS, IOCTL_DISK, a), NO_ERROR);
    EXPECT_EQ(encoding::GetU16(packet + encoding::bpb::kBytesPerSector), 512);
    EXPECT_EQ(encoding::GetU16(packet + encoding::bpb::kSectorsPerTrack), 18);
    EXPECT_EQ(encoding::GetU16(packet + encoding::bpb::kHeads), 2);
    EXPECT_EQ(encoding::GetU16(packet + encoding::bpb::kTotalSectors), 2880);
    EXPECT_EQ(encoding::GetU16(packet + image::dp::Cylinders), 80);
    for (int i = 25; i < 31; ++i) EXPECT_EQ(packet[i], 0) << "reserved byte " << i;

    // The command byte at the start of the parameters picks the set: the medium's own values
    // before, the recommended ones for the drive now.
    command = GETPARAMS_RECOMMENDED;
    ASSERT_EQ(DosDevIOCtl(packet, &command, DSK_GETDEVICEPARAMS, IOCTL_DISK, a), NO_ERROR);
    EXPECT_EQ(packet[image::dp::DeviceType], 7);  // 3.5" high density

    // A 720K geometry set for the medium is what the medium then reports.
    image::DeviceParamsFields f;
    // 80 cylinders x 2 heads x 9 sectors = 1440 sectors, or 737280 bytes at 512 each.
    f.Bpb.bytesPerSector = 512;
    f.Bpb.totalSectors = 1440;
    f.Bpb.sectorsPerTrack = 9;
    f.Bpb.heads = 2;
    f.Cylinders = 80;
    f.DeviceType = 2;
    image::DeviceParams set = image::MakeDeviceParams(f);
    command = SETPARAMS_MEDIUM;
    ASSERT_EQ(DosDevIOCtl(set.Bytes, &command, DSK_SETDEVICEPARAMS, IOCTL_DISK, a), NO_ERROR);
    command = GETPARAMS_MEDIUM;
    ASSERT_EQ(DosDevIOCtl(packet, &command, DSK_GETDEVICEPARAMS, IOCTL_DISK, a), NO_ERROR);
    EXPECT_EQ(encoding::GetU16(packet + encoding::bpb::kSectorsPerTrack), 9);

    // 7 is not one of the commands used above, and the query must refuse it instead of falling
    // back to one of them.
    command = 7;
    EXPECT_EQ(DosDevIOCtl(packet, &command, DSK_GETDEVICEPARAMS, IOCTL_DISK, a),
              ERROR_INVALID_PARAMETER);
    DosClose(a);
}

TEST_F(DiskControlTest, AFailedQueryLeavesTheDataPacketAsItWas) {
    // A second Use replaces the whole table from SetUp, so only A: is left. It reuses the a.img
    // made there and adds a rule file that makes the two queries below fail with 31 and 21.
    drives_.Use({{'A', "file:" + drives_.Path("a.img") + ",faults=" +
                           drives_.Faults("f", "getmedium code=31\nremovable code=21\n")}});
    HFILE a = Open("A:");
    BYTE command = GETPARAMS_MEDIUM;
    BYTE packet[DEVICE_PARAMS_SIZE];
    std::memset(packet, 0xCC, sizeof packet);
    EXPECT_EQ(DosDevIOCtl(packet, &command, DSK_GETDEVICEPARAMS, IOCTL_DISK, a), 31);
    // The error code alone is not enough: a caller may keep earlier values in its packet, so not
    // one byte may change.
    for (BYTE b : packet) EXPECT_EQ(b, 0xCC);
    BYTE answer = 0x5A;
    command = 0;
    EXPECT_EQ(DosDevIOCtl(&answer, &command, DSK_BLOCKREMOVABLE, IOCTL_DISK, a), 21);
    EXPECT_EQ(answer, 0x5A);
    DosClose(a);
}

TEST_F(DiskControlTest, RemovableAndLogicalMapAnswers) {
    struct Row {
        const char* name;
        BYTE removable;  // answer of the removable-media query
        BYTE map;        // answer of the logical map
    };
    // In the removable answer 0 stands for removable and 1 for fixed. In the map 0 means that the
    // drive has a single letter. A: and B: share one drive and both get 1, the number of A:, so
    // opening through B: does not change the answer.
    for (Row row : {Row{"A:", 0, 1}, Row{"B:", 0, 1}, Row{"C:", 1, 0}}) {
        SCOPED_TRACE(row.name);
        HFILE h = Open(row.name);
        // 0x77 is no expected answer, so a call that succeeds without writing the byte fails the
        // check. It is set again before the second query for the same reason.
        BYTE command = 0, answer = 0x77;
        ASSERT_EQ(DosDevIOCtl(&answer, &command, DSK_BLOCKREMOVABLE, IOCTL_DISK, h), NO_ERROR);
        EXPECT_EQ(answer, row.removable);
        answer = 0x77;
        ASSERT_EQ(DosDevIOCtl(&answer, &command, DSK_GETLOGICALMAP, IOCTL_DISK, h), NO_ERROR);
        EXPECT_EQ(answer, row.map);
        DosClose(h);
    }
}

TEST_F(DiskControlTest, LockUnlockAndUnknownControls) {
    HFILE a = Open("A:");
    BYTE command = 0, answer = 0;
    EXPECT_EQ(DosDevIOCtl(&answer, &command, DSK_LOCKDRIVE, IOCTL_DISK, a), NO_ERROR);
    EXPECT_EQ(DosDevIOCtl(&answer, &command, DSK_UNLOCKDRIVE, IOCTL_DISK, a), NO_ERROR);
    // An unknown function in the disk category and an unknown category have different codes. The
    // last call uses a valid category and function, so handle 0 is its only error.
    EXPECT_EQ(DosDevIOCtl(&answer, &command, 0x0066, IOCTL_DISK, a), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(DosDevIOCtl(&answer, &command, 0x0001, 0x0005, a), ERROR_INVALID_CATEGORY);
    EXPECT_EQ(DosDevIOCtl(&answer, &command, DSK_LOCKDRIVE, IOCTL_DISK, 0), ERROR_INVALID_HANDLE);
    DosClose(a);
}

TEST_F(DiskControlTest, TracksGoToTheDisketteFileInWritingOrder) {
    HFILE a = Open("A:");
    // A header of 9 bytes (command byte, head, cylinder, first table entry, sector count), then 4
    // bytes for each of the 18 sectors: 81 bytes in all.
    BYTE layout[9 + 4 * 18];
    encoding::ByteWriter out(layout);
    out.U8(1);
    out.U16(1);  // head
    out.U16(2);  // cylinder
    out.U16(0);
    out.U16(18);
    for (USHORT k = 0; k < 18; ++k) {
        // Sector numbers on a track start at 1, so the table runs from 1 to 18.
        out.U16(k + 1);
        out.U16(512);
    }
    std::vector<BYTE> track(18 * 512);
    for (std::size_t i = 0; i < track.size(); ++i) track[i] = static_cast<BYTE>(i * 7 + 3);
    ASSERT_EQ(DosDevIOCtl(track.data(), layout, DSK_WRITETRACK, IOCTL_DISK, a), NO_ERROR);
    std::vector<BYTE> back(track.size());
    ASSERT_EQ(DosDevIOCtl(back.data(), layout, DSK_READTRACK, IOCTL_DISK, a), NO_ERROR);
    EXPECT_EQ(back, track);
    DosClose(a);

    // The drive list's probes open for reading only: they may read, not write.
    HFILE probe = 0;
    USHORT action = 0;
    ASSERT_EQ(DosOpen("A:", &probe, &action, 0, 0, FILE_OPEN, 0xD0A0, 0), NO_ERROR);
    EXPECT_EQ(DosDevIOCtl(back.data(), layout, DSK_READTRACK, IOCTL_DISK, probe), NO_ERROR);
    EXPECT_EQ(DosDevIOCtl(track.data(), layout, DSK_WRITETRACK, IOCTL_DISK, probe),
              ERROR_ACCESS_DENIED);
    DosClose(probe);

    std::ifstream in(drives_.Path("a.img"), std::ios::binary);
    // Tracks lie in the file by cylinder and then by head. Cylinder 2, head 1 is track 2 x 2 + 1 =
    // 5, at byte 5 x 18 x 512 = 46080. Reading the file directly checks this place, which a write
    // and read through the same layout would not.
    in.seekg((2 * 2 + 1) * 18 * 512);
    std::vector<BYTE> onFile(track.size());
    in.read(reinterpret_cast<char*>(onFile.data()), onFile.size());
    EXPECT_EQ(onFile, track);
}

TEST_F(DiskControlTest, CdRomDriverReportsItsLetters) {
    HFILE cd = 0;
    USHORT action = 0;
    ASSERT_EQ(DosOpen("CD-ROM2$", &cd, &action, 0, 0, FILE_OPEN, 0x0040, 0), NO_ERROR);
    BYTE answer[CDROM_DRIVE_LETTERS_SIZE] = {};
    ASSERT_EQ(DosDevIOCtl(answer, nullptr, CDROMDISK2_DRIVELETTERS, IOCTL_CDROMDISK2, cd),
              NO_ERROR);
    EXPECT_EQ(encoding::GetU16(answer), 2);      // E: and F:
    // Letters count from 0 here, so E: is 4, unlike the drive number given to DosQCurDir.
    EXPECT_EQ(encoding::GetU16(answer + 2), 4);  // E:
    DosClose(cd);

    // With no CD-ROM drive in the table the driver itself cannot be opened.
    drives_.Use({{'A', "file:" + drives_.Path("a.img")}});
    EXPECT_EQ(DosOpen("CD-ROM2$", &cd, &action, 0, 0, FILE_OPEN, 0x0040, 0), ERROR_OPEN_FAILED);
}

TEST_F(DiskControlTest, TheRecordShowsPacketsAsPassed) {
    std::vector<os2::DevIOCtlCall> calls;
    std::vector<os2::DosOpenCall> opens;
    os2::ObserveDevIOCtl([&](const os2::DevIOCtlCall& c) { calls.push_back(c); });
    os2::ObserveDosOpen([&](const os2::DosOpenCall& c) { opens.push_back(c); });
    HFILE a = Open("a:");
    // The 2 goes in and is overwritten by the answer, so the record has to keep the packet from
    // before the call apart from the one after it.
    BYTE command = 0, answer = 2;
    DosDevIOCtl(&answer, &command, DSK_GETLOGICALMAP, IOCTL_DISK, a);
    DosClose(a);
    // The observers hold references to the local vectors. They are removed before the first
    // ASSERT, which could leave the test early and keep them pointing at destroyed objects.
    os2::ObserveDevIOCtl(nullptr);
    os2::ObserveDosOpen(nullptr);

    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].name, "a:");
    EXPECT_EQ(opens[0].openMode, kDirectAccess);
    ASSERT_EQ(calls.size(), 1u);
    // The open is recorded with the name as typed, while the control call carries the letter in
    // upper case.
    EXPECT_EQ(calls[0].letter, 'A');
    EXPECT_EQ(calls[0].parms, std::vector<BYTE>{0});
    EXPECT_EQ(calls[0].dataIn, std::vector<BYTE>{2});
    EXPECT_EQ(calls[0].dataOut, std::vector<BYTE>{1});  // B: is A:'s second letter
}

}  // namespace
