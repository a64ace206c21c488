// Our DOS layer: packets byte for byte, the int 21h dispatch and its carry,
// files and printer devices, the drive queries and device controls over
// virtual diskettes, and the timer/speaker model.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoding/bpb.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/packets.h"
#include "tests/dos/test_machine.h"
#include "tests/support/temp_dir.h"

namespace {

using dos::Registers;
namespace fs = std::filesystem;

// A name in the scratch folder of this test binary, removed when it ends.
fs::path TempPath(const std::string& name) {
    // Made on the first call and shared by all tests of the binary, so a name used twice is the
    // same file, as removable.img is for the rows of RemovableQuery.
    static const kovatest::TempDir scratch;
    return scratch.Path(name);
}

void PointAt(Registers& r, void* buffer, std::size_t size) {
    // Emulated code reaches host memory only through a lent range, so the size given here is also
    // the limit for what the interrupt may touch at DS:DX.
    const dos::FarAddress a = dos::LendBuffer(buffer, size);
    r.DS = dos::SegmentOf(a);
    r.DX = dos::OffsetOf(a);
}

TEST(Packets, SizesAndFieldOffsetsAreTheDosLayouts) {
    EXPECT_EQ(sizeof(dos::DEVICEPARAMS), 296u);
    EXPECT_EQ(sizeof(dos::RWBLOCK), 13u);
    EXPECT_EQ(sizeof(dos::FVBLOCK), 5u);

    const dos::RWBLOCK rw = dos::MakeRwBlock({.SpecialFunctions = 0,
                                              .Head = 1,
                                              .Cylinder = 0x0203,
                                              .FirstSector = 0,
                                              .SectorCount = 18,
                                              .Buffer = 0x12345678});
    const std::vector<uint8_t> rwBytes(rw.Bytes, rw.Bytes + sizeof rw.Bytes);
    // Fields are packed without padding, low byte first: cylinder 0x0203 becomes 3, 2, the sector
    // count 18, 0 and the buffer address 78 56 34 12. One byte, four words and a double word make
    // the 13 bytes.
    EXPECT_EQ(rwBytes, (std::vector<uint8_t>{0, 1, 0, 3, 2, 0, 0, 18, 0, 0x78, 0x56, 0x34, 0x12}));
    const dos::RwBlockFields back = dos::ReadRwBlock(rw);
    EXPECT_EQ(back.Cylinder, 0x0203);
    EXPECT_EQ(back.Buffer, 0x12345678u);

    const dos::FVBLOCK fv = dos::MakeFvBlock({.SpecialFunctions = 0, .Head = 1, .Cylinder = 79});
    EXPECT_EQ(std::vector<uint8_t>(fv.Bytes, fv.Bytes + 5), (std::vector<uint8_t>{0, 1, 0, 79, 0}));

    dos::DEVICEPARAMS p;
    dos::WriteLayoutEntry(p, 0, {1, 512});
    dos::WriteLayoutEntry(p, 63, {64, 512});
    // Entries take 4 bytes from offset 40, so entry 63 fills bytes 292 to 295, the last of the
    // 296. Entry 64 would start just past the end.
    dos::WriteLayoutEntry(p, 64, {65, 512});  // no room: ignored
    EXPECT_EQ(p.Bytes[40], 1);
    EXPECT_EQ(p.Bytes[43], 2);  // 512 = 00 02
    EXPECT_EQ(p.Bytes[40 + 4 * 63], 64);
    // Reading the entry that has no room gives an empty one instead of the bytes behind the
    // packet.
    EXPECT_EQ(dos::ReadLayoutEntry(p, 64).SectorNumber, 0);
}

TEST(FarMemory, RefusesRangesOutsideTheLentBuffer) {
    uint8_t buffer[16] = {};
    const dos::FarAddress a = dos::LendBuffer(buffer, sizeof buffer);
    EXPECT_EQ(dos::FarBytes(a, 16), buffer);
    EXPECT_EQ(dos::FarBytes(a + 4, 12), buffer + 4);
    // 4 + 12 ends exactly at the 16 lent bytes and is allowed; 4 + 13 is one byte too many, and
    // the whole range is refused instead of being shortened.
    EXPECT_EQ(dos::FarBytes(a + 4, 13), nullptr);
    EXPECT_EQ(dos::FarBytes(0x00000000, 1), nullptr);
    char noNul[4] = {'a', 'b', 'c', 'd'};
    // A string must have its terminating zero inside the lent range; otherwise the answer is null
    // and the search does not run on past the buffer.
    EXPECT_EQ(dos::FarString(dos::LendBuffer(noNul, sizeof noNul)), nullptr);
    dos::ReturnBuffer(buffer);
    EXPECT_EQ(dos::FarBytes(a, 1), nullptr);
}

// Calls int 21h with AX, BX and CX, and with DS:DX at `buffer` when one is
// given.
Registers Int21(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, void* buffer = nullptr,
                std::size_t size = 0) {
    Registers r;
    r.AX = ax;
    r.BX = bx;
    r.CX = cx;
    // Without a buffer DS:DX is left alone. A call that needs DX for a plain value has to fill its
    // Registers by hand, as the seek below does.
    if (buffer) PointAt(r, buffer, size);
    dos::Int21h(r);
    return r;
}

// A track request over `buffer`, all 18 sectors from the first.
dos::RWBLOCK TrackRequest(uint16_t head, uint16_t cylinder, std::vector<uint8_t>& buffer) {
    // The packet holds only the address of the vector's storage, so the vector must neither grow
    // nor go away before the interrupt has run.
    return dos::MakeRwBlock({.SpecialFunctions = 0,
                             .Head = head,
                             .Cylinder = cylinder,
                             .FirstSector = 0,
                             .SectorCount = 18,
                             .Buffer = dos::LendBuffer(buffer.data(), buffer.size())});
}

// A formatted 1.44M virtual diskette of zero bytes.
fs::path ZeroDiskette(const std::string& name) {
    const fs::path image = TempPath(name);
    // 80 cylinders x 2 heads x 18 sectors x 512 bytes.
    std::vector<char> zeros(1474560, 0);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before any machine opens it.
    std::ofstream(image, std::ios::binary).write(zeros.data(), zeros.size());
    return image;
}

TEST(Int21, UnknownFunctionSetsCarryAndExtendedError) {
    dostest::TestMachine m;
    const Registers r = Int21(0x7100);
    EXPECT_TRUE(r.Carry);
    EXPECT_EQ(r.AX, 1);
    // Function 59h hands out the error of the call before it, so the code can still be read after
    // AX of the failed call is gone.
    EXPECT_EQ(Int21(0x5900).AX, 1);
}

TEST(Int21, VersionAndTrueVersion) {
    dostest::TestMachine m;
    const Registers v = Int21(0x3000);
    // The major version is in the low byte and the minor in the high one, here 6.22; function
    // 3306h below answers in BX in the same order.
    EXPECT_EQ(v.AL(), 6);
    EXPECT_EQ(v.AH(), 22);
    const Registers t = Int21(0x3306);
    EXPECT_EQ(t.BL(), 6);
    EXPECT_EQ(t.BH(), 22);
}

TEST(Int21, FilesCreateWriteSeekReadAndFailWithDosCodes) {
    dostest::TestMachine m;
    const std::string path = TempPath("file.bin").string();
    std::vector<char> name(path.begin(), path.end());
    // DOS takes file names as strings ending in a zero byte, and the lent size has to include that
    // byte.
    name.push_back('\0');

    const Registers c = Int21(0x3C00, 0, 0, name.data(), name.size());
    ASSERT_FALSE(c.Carry);
    const uint16_t handle = c.AX;
    // Handles 0, 1 and 2 are standard input, output and error, so a new file must not get one of
    // them.
    EXPECT_GE(handle, 3);

    uint8_t data[5] = {'h', 'e', 'l', 'l', 'o'};
    const Registers w = Int21(0x4000, handle, 5, data, sizeof data);
    EXPECT_FALSE(w.Carry);
    EXPECT_EQ(w.AX, 5);

    Registers s;  // the offset is CX:DX
    s.AX = 0x4200;
    s.BX = handle;
    s.CX = 0;
    s.DX = 1;
    dos::Int21h(s);
    EXPECT_FALSE(s.Carry);
    // The new position comes back in DX:AX, so DX, which held the low half of the offset on entry,
    // is now the high half and 0.
    EXPECT_EQ(s.AX, 1);
    EXPECT_EQ(s.DX, 0);

    uint8_t in[8] = {};
    const Registers rd = Int21(0x3F00, handle, sizeof in, in, sizeof in);
    EXPECT_FALSE(rd.Carry);
    // Eight bytes are asked for, but only four remain after position 1. A short read is a success
    // with the smaller count in AX.
    EXPECT_EQ(rd.AX, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 4), "ello");

    EXPECT_FALSE(Int21(0x3E00, handle).Carry);
    const Registers again = Int21(0x3E00, handle);  // closed already
    EXPECT_TRUE(again.Carry);
    EXPECT_EQ(again.AX, 6);

    char missing[] = "/nonexistent-dir-kova/x.exe";
    const Registers o = Int21(0x3D20, 0, 0, missing, sizeof missing);
    EXPECT_TRUE(o.Carry);
    // The folder itself is missing, which DOS tells apart from a missing file in an existing
    // folder, code 2.
    EXPECT_EQ(o.AX, 3);  // path not found
    fs::remove(path);
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    // The iterator's own descriptor is counted too. It is in every count alike, so the differences
    // between counts are right.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// A handle closed, a folder refused and the handles a program leaves open when it ends: each
// gives its descriptor back to the host.
TEST(Int21, FilesGiveTheirDescriptorsBack) {
    const std::string path = TempPath("held.bin").string();
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const std::string folderPath = TempPath("").string();
    std::vector<char> folder(folderPath.begin(), folderPath.end());
    folder.push_back('\0');
    // Counted before the machine exists, since the last check compares with the state after the
    // machine is gone.
    const std::size_t before = OpenDescriptors();
    {
        dostest::TestMachine m;
        const std::size_t withMachine = OpenDescriptors();
        const Registers created = Int21(0x3C00, 0, 0, name.data(), name.size());
        ASSERT_FALSE(created.Carry);
        const Registers opened = Int21(0x3D02, 0, 0, name.data(), name.size());
        ASSERT_FALSE(opened.Carry);
        const Registers refused = Int21(0x3D00, 0, 0, folder.data(), folder.size());
        EXPECT_TRUE(refused.Carry);
        EXPECT_EQ(refused.AX, 5);  // access denied
        // The two open files account for the + 2; had the refused folder kept its descriptor, this
        // would be + 3.
        EXPECT_EQ(OpenDescriptors(), withMachine + 2);
        EXPECT_FALSE(Int21(0x3E00, created.AX).Carry);
        EXPECT_EQ(OpenDescriptors(), withMachine + 1);
    }  // the second handle is still open as the machine goes
    EXPECT_EQ(OpenDescriptors(), before);
    fs::remove(path);
}

TEST(Int21, PrinterDeviceNamesOpenTheParallelPorts) {
    dostest::TestMachine m;
    char lpt2[] = "LPT2:";
    const Registers c = Int21(0x3C00, 0, 0, lpt2, sizeof lpt2);
    ASSERT_FALSE(c.Carry);
    char text[] = "abc";
    Int21(0x4000, c.AX, 3, text, 3);
    // Printed counts ports from 0, so LPT2 is index 1.
    EXPECT_EQ(m.Ports.Printed[1], "abc");

    m.Ports.Status[2] = 0x08;
    Registers p;
    p.AX = 0x0200;
    // Int 17h also numbers the printers from 0: DX = 2 asks for the port whose status was set at
    // index 2 above.
    p.DX = 2;
    dos::Int17h(p);
    EXPECT_EQ(p.AH(), 0x08);
}

// Drive queries for the kinds the drive check tells apart.
struct DriveQueryRow {
    const char* Value;
    bool Carry;
    uint8_t Al;
};

class RemovableQuery : public ::testing::TestWithParam<DriveQueryRow> {};

TEST_P(RemovableQuery, AnswersAsDosDoes) {
    const DriveQueryRow row = GetParam();
    const std::string image = TempPath("removable.img").string();
    std::string entry = row.Value;
    // Only the file row needs a path, which is known at run time; the other values are complete as
    // they stand.
    if (entry == "file:") entry += image;
    dostest::TestMachine m({}, {{"KOVA_DRIVE_A", entry}});
    // BX = 1 means drive A:. With carry clear AL tells removable (0) from fixed (1); with carry
    // set it is an error code. The 1 of "fixed" and the 1 of "remote" therefore differ only by the
    // carry, and both are checked.
    const Registers r = Int21(0x4408, 1);
    EXPECT_EQ(r.Carry, row.Carry) << row.Value;
    EXPECT_EQ(r.AL(), row.Al) << row.Value;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemovableQuery,
                         ::testing::Values(DriveQueryRow{"file:", false, 0},
                                           DriveQueryRow{"fixed", false, 1},
                                           DriveQueryRow{"none", true, 15},
                                           DriveQueryRow{"remote", true, 1},
                                           DriveQueryRow{"cdrom", true, 1}));

TEST(Int21, LogicalDriveMapTellsASecondLetter) {
    const std::string image = TempPath("alias.img").string();
    dostest::TestMachine m({}, {{"KOVA_DRIVE_A", "file:" + image}, {"KOVA_DRIVE_B", "alias:A"}});
    EXPECT_FALSE(Int21(0x440E, 1).Carry);
    // AL is 0 when a drive has a single letter, so a nonzero answer for B: shows that it shares
    // its drive with another letter.
    EXPECT_NE(Int21(0x440E, 2).AL(), 0);
}

// A 1.44M diskette file: get the medium's parameters, then write a track and
// read it back through the packets.
TEST(GenericIoctl, DeviceParamsAndTracksOnAVirtualDiskette) {
    const fs::path image = ZeroDiskette("ioctl.img");
    dostest::TestMachine m({}, {{"KOVA_DRIVE_A", "file:" + image.string()}});

    dos::DEVICEPARAMS p;
    // With this bit set the call describes the diskette in the drive; with it clear it would give
    // the drive's default parameters.
    p.Bytes[0] = 1;  // the medium
    ASSERT_FALSE(Int21(0x440D, 1, 0x0860, p.Bytes, sizeof p.Bytes).Carry);
    EXPECT_EQ(p.Bytes[dos::dpp::Bpb + encoding::bpb::kSectorsPerTrack], 18);
    EXPECT_EQ(p.Bytes[dos::dpp::Bpb + encoding::bpb::kHeads], 2);
    EXPECT_EQ(p.Bytes[dos::dpp::Cylinders], 80);

    std::vector<uint8_t> track(18 * 512);
    for (std::size_t i = 0; i < track.size(); ++i) track[i] = static_cast<uint8_t>(i * 7);
    dos::RWBLOCK rw = TrackRequest(1, 2, track);
    ASSERT_FALSE(Int21(0x440D, 1, 0x0841, rw.Bytes, sizeof rw.Bytes).Carry);

    std::vector<uint8_t> back(track.size());
    // The packet is built anew because it carries the buffer's address: reusing the old one would
    // read into track and leave back all zeros.
    rw = TrackRequest(1, 2, back);
    ASSERT_FALSE(Int21(0x440D, 1, 0x0861, rw.Bytes, sizeof rw.Bytes).Carry);
    EXPECT_EQ(back, track);

    // The bytes landed at (cylinder 2 x 2 heads + head 1) x 18 x 512.
    std::ifstream file(image, std::ios::binary);
    // This is track 5, at byte 5 x 9216 = 46080.
    file.seekg((2 * 2 + 1) * 18 * 512);
    std::vector<uint8_t> onDisk(track.size());
    file.read(reinterpret_cast<char*>(onDisk.data()), onDisk.size());
    EXPECT_EQ(onDisk, track);

    // A buffer shorter than the sectors asked for is refused, not overrun.
    std::vector<uint8_t> small(512);
    rw = TrackRequest(0, 0, small);
    // The request still asks for 18 sectors, 9216 bytes, while only 512 are lent.
    EXPECT_TRUE(Int21(0x440D, 1, 0x0861, rw.Bytes, sizeof rw.Bytes).Carry);
    fs::remove(image);
}

TEST(GenericIoctl, FailedCallsLeaveTheDriveCodeForFunction59) {
    const fs::path image = ZeroDiskette("protected.img");
    dostest::TestMachine m({}, {{"KOVA_DRIVE_A", "file:" + image.string() + ",ro"}});
    std::vector<uint8_t> track(18 * 512);
    dos::RWBLOCK rw = TrackRequest(0, 0, track);
    ASSERT_TRUE(Int21(0x440D, 1, 0x0841, rw.Bytes, sizeof rw.Bytes).Carry);
    // The carry says only that the track call failed; the drive's own code, 19 for write
    // protection, is fetched here, before another call can replace it.
    EXPECT_EQ(Int21(0x5900).AX, 19);
    fs::remove(image);
}

// The speaker sounds at 1,193,182 / divisor while both gate bits are on.
struct ToneRow {
    uint16_t Divisor;
    uint32_t Hertz;
};
class SpeakerTone : public ::testing::TestWithParam<ToneRow> {};

TEST_P(SpeakerTone, FrequencyComesFromTheDivisor) {
    dostest::TestMachine m;
    const ToneRow row = GetParam();
    // Selects timer channel 2, which drives the speaker, and announces a divisor sent low byte
    // first. For 5330 = 14D2h the two writes below are D2h and 14h.
    dos::OutPort(0x43, 0xB6);
    dos::OutPort(0x42, static_cast<uint8_t>(row.Divisor));
    dos::OutPort(0x42, static_cast<uint8_t>(row.Divisor >> 8));
    // The port has other bits besides the two for the speaker, so its value is read first and put
    // back afterwards.
    const uint8_t gate = dos::InPort(0x61);
    dos::OutPort(0x61, gate | 0x01);  // gate without speaker data: silent
    dos::OutPort(0x61, gate);
    EXPECT_TRUE(m.Tones.empty());
    dos::OutPort(0x61, gate | 0x03);
    // Reading the time is what moves the model's clock on, so the length of the tone comes from
    // the number of readings and not from real time.
    for (int i = 0; i < 10; ++i) {
        Registers t;
        t.AX = 0x2C00;
        dos::Int21h(t);
    }
    dos::OutPort(0x61, gate);
    ASSERT_EQ(m.Tones.size(), 1u);
    EXPECT_EQ(m.Tones[0].first, row.Hertz);
    EXPECT_EQ(m.Tones[0].second, 90u);  // ten readings, nine ticks apart
}

// The frequency is rounded to the nearest hertz: 1193182 / 5330 is 223.86 and gives 224, where
// cutting off would give 223. Divisor 1 is the upper end and gives the timer's full rate.
INSTANTIATE_TEST_SUITE_P(Divisors, SpeakerTone,
                         ::testing::Values(ToneRow{5330, 224}, ToneRow{2665, 448},
                                           ToneRow{10660, 112}, ToneRow{1, 1193182}));

}  // namespace
