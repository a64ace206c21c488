// The track layout and track format packets byte for byte, as the control
// program passes them on and as the drive underneath receives them.
#include <gtest/gtest.h>

#include "disk/drive_state.h"
#include "disk/track_packets.h"
#include "disk/track_writer.h"
#include "image/container.h"
#include "image/device_params.h"
#include "image/restore_state.h"
#include "platform/media/drive.h"
#include "platform/os2/device_control.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/drives.h"
#include "platform/os2/ioctl_record.h"
#include "platform/os2/win/pmwin.h"
#include "tests/disk/disk_fixture.h"

namespace {

// A drive that answers every operation with success and keeps what it got.
class RecordingDrive : public media::Drive {
public:
    // One WriteTrack call; `bytes` is the size of the data handed over, kept so that it can be
    // checked against the sector count.
    struct Transfer {
        USHORT cylinder, head, firstSector, count;
        std::size_t bytes;
    };
    std::vector<Transfer> writes;
    std::vector<std::vector<media::SectorId>> formats;
    std::vector<std::pair<USHORT, USHORT>> formatTracks;

    media::DriveKind Kind() const override { return media::DriveKind::kDiskette; }
    media::Code Open() override { return 0; }
    media::Code Close() override { return 0; }
    media::Code Lock() override { return 0; }
    media::Code Unlock() override { return 0; }
    media::Code QueryRemovable(bool& removable) override {
        removable = true;
        return 0;
    }
    media::Code QueryPresence() override { return 0; }
    media::Code GetDefaultParams(media::DriveParams& out) override { return Params(out); }
    media::Code GetMediumParams(media::DriveParams& out) override { return Params(out); }
    media::Code SetParams(media::SetCommand, const media::DriveParams&) override { return 0; }
    media::Code FormatTrack(std::uint16_t cylinder, std::uint16_t head,
                            std::span<const media::SectorId> sectors) override {
        // The span only views the caller's buffer, so the sector ids are copied.
        formats.emplace_back(sectors.begin(), sectors.end());
        formatTracks.emplace_back(cylinder, head);
        return 0;
    }
    media::Code WriteTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t first,
                           std::uint16_t count, std::span<const std::uint8_t> data) override {
        writes.push_back({cylinder, head, first, count, data.size()});
        return 0;
    }
    // Answers success without filling the buffer; the tests look at the packet of a read, not at
    // its data.
    media::Code ReadTrack(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                          std::span<std::uint8_t>) override {
        return 0;
    }

private:
    // The same geometry as the fixture's image, 80 x 2 x 18 = 2880 sectors, so the medium never
    // differs from it in these fields. Fields not set here keep what the caller had in them.
    static media::Code Params(media::DriveParams& out) {
        out.bpb.sectorsPerTrack = 18;
        out.bpb.heads = 2;
        out.bpb.totalSectors = 2880;
        out.cylinders = 80;
        return 0;
    }
};

// Puts the same drive behind every letter, each one a letter of its own (the map answers 0).
class OneDriveSource : public os2::DriveSource {
public:
    explicit OneDriveSource(std::shared_ptr<media::Drive> drive) : drive_(std::move(drive)) {}
    std::shared_ptr<media::Drive> At(char) override { return drive_; }
    media::Code LogicalMap(char, std::uint8_t& answer) override {
        answer = 0;
        return 0;
    }
    std::vector<char> CdRomLetters() override { return {}; }

private:
    std::shared_ptr<media::Drive> drive_;
};

// Watches both ends of a request: calls_ holds the packets passed to DosDevIOCtl, drive_ what
// reached the drive.
class PacketsTest : public disk_test::DiskFixture {
protected:
    void SetUp() override {
        DiskFixture::SetUp();
        drive_ = std::make_shared<RecordingDrive>();
        // The source must be in place before DosOpen, which looks the drive up through it.
        os2::UseDriveSource(std::make_shared<OneDriveSource>(drive_));
        HFILE h = 0;
        USHORT action = 0;
        ASSERT_EQ(DosOpen("A:", &h, &action, 0, 0, 1, 0xD0C2, 0), NO_ERROR);
        // The handle is set directly instead of through OpenTargetDrive, so none of its checks or
        // its lock come before the test.
        os2::DriveHandle = h;
        os2::ObserveDevIOCtl([this](const os2::DevIOCtlCall& c) { calls_.push_back(c); });
    }
    void TearDown() override {
        // The observer captures this fixture, so it must not outlive it. The base class then
        // closes the handle while the drive source is still there, and the source goes last.
        os2::ObserveDevIOCtl(nullptr);
        DiskFixture::TearDown();
        os2::UseDriveSource(nullptr);
    }
    // The recorded calls of one function, in the order they were made.
    std::vector<os2::DevIOCtlCall> Calls(USHORT function) const {
        std::vector<os2::DevIOCtlCall> out;
        for (const auto& c : calls_)
            if (c.function == function) out.push_back(c);
        return out;
    }

    std::shared_ptr<RecordingDrive> drive_;
    std::vector<os2::DevIOCtlCall> calls_;
};

TEST_F(PacketsTest, TrackLayoutFor18SectorsIs81Bytes) {
    // Called with 1 it prepares the drive, which reads track 0 but writes nothing; called with 0
    // it writes the track at CurrentCylinder and CurrentHead.
    ASSERT_EQ(os2::WriteNextTrack(1), 0);
    image::CurrentCylinder = 3;
    image::CurrentHead = 1;
    ASSERT_EQ(os2::WriteNextTrack(0), 0);

    auto writes = Calls(DSK_WRITETRACK);
    ASSERT_EQ(writes.size(), 1u);
    // After a command byte come four words, low byte first: head 1, cylinder 3, first table entry
    // 0 and sector count 18. Each of the 18 table entries is a sector number and its length,
    // 0x0200 = 512, so the packet has 9 + 18 x 4 = 81 bytes.
    std::vector<BYTE> expected = {1, 1, 0, 3, 0, 0, 0, 18, 0};
    for (BYTE k = 1; k <= 18; ++k) expected.insert(expected.end(), {k, 0, 0x00, 0x02});
    EXPECT_EQ(writes[0].parms.size(), 81u);
    EXPECT_EQ(writes[0].parms, expected);
    ASSERT_EQ(drive_->writes.size(), 1u);
    const auto& got = drive_->writes[0];
    EXPECT_EQ(got.cylinder, 3);
    EXPECT_EQ(got.head, 1);
    // The packet's 0 is an index into the table, and the entry there names sector 1, the number
    // the drive gets.
    EXPECT_EQ(got.firstSector, 1);
    EXPECT_EQ(got.count, 18);
    EXPECT_EQ(got.bytes, 18u * 512);

    // The read of track 0 in the preparation used the same table, header 0/0.
    auto reads = Calls(DSK_READTRACK);
    ASSERT_GE(reads.size(), 1u);
    std::vector<BYTE> first = expected;
    // Bytes 1 and 3 are the low bytes of head and cylinder; the rest of the packet must be the
    // same.
    first[1] = 0;
    first[3] = 0;
    EXPECT_EQ(reads[0].parms, first);
}

TEST_F(PacketsTest, TrackFormatForCylinder5Head1) {
    // The arguments are sector length, sectors per track, head and cylinder, in that order.
    ASSERT_EQ(os2::FormatTrack(512, 18, 1, 5), 0);
    auto formats = Calls(DSK_FORMATVERIFY);
    ASSERT_EQ(formats.size(), 1u);
    std::vector<BYTE> expected = {1, 1, 0, 5, 0, 0, 0, 18, 0};
    // A format entry has four single bytes: cylinder, head, sector number and size code, where 2
    // stands for 512 bytes. The header is laid out as in the write packet.
    for (BYTE k = 1; k <= 18; ++k) expected.insert(expected.end(), {5, 1, k, 2});
    EXPECT_EQ(formats[0].parms, expected);
    EXPECT_EQ(formats[0].dataIn, std::vector<BYTE>{0});  // the format data byte

    ASSERT_EQ(drive_->formats.size(), 1u);
    EXPECT_EQ(drive_->formatTracks[0], (std::pair<USHORT, USHORT>{5, 1}));
    ASSERT_EQ(drive_->formats[0].size(), 18u);
    for (std::size_t k = 0; k < 18; ++k) {
        const media::SectorId& id = drive_->formats[0][k];
        EXPECT_EQ(id.cylinder, 5);
        EXPECT_EQ(id.head, 1);
        EXPECT_EQ(id.sector, k + 1);
        EXPECT_EQ(id.sizeCode, 2);
    }
}

// The code counts how often 128 has to be doubled: 1024 = 128 x 2 x 2 x 2 gives 3.
TEST(SectorSizeCode, EachSectorLengthHasItsCode) {
    EXPECT_EQ(os2::SectorSizeCode(128), 0);
    EXPECT_EQ(os2::SectorSizeCode(256), 1);
    EXPECT_EQ(os2::SectorSizeCode(512), 2);
    EXPECT_EQ(os2::SectorSizeCode(1024), 3);
}

// 66 sectors are refused and 65 still go through. The refusal has to come before the packet is
// sent, which the empty list of format calls shows.
TEST_F(PacketsTest, AGeometryBeyondThePacketIsRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(os2::FormatTrack(512, 66, 0, 0), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(Calls(DSK_FORMATVERIFY).empty());
    EXPECT_EQ(os2::FormatTrack(128, 65, 0, 0), 0);
}

TEST_F(PacketsTest, SetDriveParamsWithoutADriveCallsNothing) {
    os2::DriveHandle = 0;
    // A value no call here would produce, to show that LastResult is left alone.
    // DriveParamsChanged is set all the same, even though nothing was sent.
    image::LastResult = 77;
    EXPECT_EQ(os2::SetDriveParams(2, image::TargetParams), 0);
    EXPECT_EQ(image::DriveParamsChanged, 1);
    EXPECT_EQ(image::LastResult, 77);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(PacketsTest, SetImageParamsSendsTheImageBlockWithAttributeLowByte1) {
    // The attributes are a word at bytes 34 and 35 of the block. The high byte gets a value of its
    // own to show that only the low byte is set to 1.
    image::TargetParams.Bytes[image::dp::DeviceAttributes + 1] = 0x80;
    os2::SetImageParams();
    auto sets = Calls(DSK_SETDEVICEPARAMS);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].parms, std::vector<BYTE>{2});
    // Copied after the call, so it shows the block as SetImageParams left it: the 1 in byte 34
    // stands in TargetParams itself, not just in the data sent.
    std::vector<BYTE> block(image::TargetParams.Bytes, image::TargetParams.Bytes + 36);
    EXPECT_EQ(sets[0].dataIn, block);
    EXPECT_EQ(block[34], 1);
    EXPECT_EQ(block[35], 0x80);
    EXPECT_EQ(image::DriveParamsChanged, 1);
}

}  // namespace
