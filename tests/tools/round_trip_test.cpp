// Real FAT12 diskettes through kova build and kova extract: the same bytes
// come back, fsck.fat accepts them, and the file is laid out as the restorers
// expect it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/fat_image.h"
#include "tests/tools/image_file_reader.h"
#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

// Files of about a third of the diskette, so that the data run through many
// 32,768-byte chunks and tracks.
std::vector<FatFile> DisketteFiles(int kilobytes) {
    // The byte count comes out whole for the four sizes used here: 360 gives 122,880 bytes and
    // 2880 gives 983,040. The size in kilobytes also seeds the sample bytes, so each diskette size
    // gets its own data.
    const std::size_t size = static_cast<std::size_t>(kilobytes) * 1024 / 3;
    const std::string readme = "A diskette made for the kova tests.\r\n";
    return {{"DATA.BIN", SampleBytes(size, static_cast<uint32_t>(kilobytes))},
            {"README.TXT", std::vector<uint8_t>(readme.begin(), readme.end())}};
}

// RoundTrip compares the checksum stored by kova with one from Crc16Teledisk, so the function is
// first pinned to fixed values here. If both tests fail, look at the function before looking at
// kova.
TEST(IndependentChecksum, MatchesTheCatalogueCheckValues) {
    const std::string digits = "123456789";
    EXPECT_EQ(Crc16Teledisk(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()),
              0x0FB3);
    const std::string abc = "abc";
    EXPECT_EQ(Crc16Teledisk(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()), 0x8089);
}

// One diskette with the values its image must show. The geometry fields and DeviceType are
// compared with the parameter block, and PasswordBytes with the length byte of the fourth label
// text.
struct RoundTripCase {
    const char* Name;
    int Kilobytes;
    Formatter Maker;
    const char* Password;         // "" for an open image
    // Differs from Password in letter case in the protected rows, so those rows pass only if
    // extraction ignores the case of these letters.
    const char* ExtractPassword;  // as typed at extraction
    // Counted after conversion from UTF-8: "Größe" takes 7 bytes in this source but 5 in the code
    // page.
    std::size_t PasswordBytes;    // in code page 850
    uint16_t Cylinders, Heads, Sectors;
    uint8_t DeviceType;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTripCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.Name; }

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Goes from the outside in: build and extract must reproduce the diskette, then the built file is
// taken apart layer by layer with the tests' own reader. Steps that later ones depend on use
// ASSERT, while independent values use EXPECT, so one run reports several differences.
TEST_P(RoundTrip, ExtractGivesBackTheDiskette) {
    const RoundTripCase& c = GetParam();
    TempDir dir;
    const std::string disk = dir.Path("disk.img");
    // An empty string means the image was made; otherwise the text is the reason to skip.
    const std::string unmade =
        MakeFatImage(disk, c.Kilobytes, c.Maker, DisketteFiles(c.Kilobytes), dir.Path());
    if (!unmade.empty()) GTEST_SKIP() << unmade;
    const std::string fsck = FindTool("fsck.fat");
    if (fsck.empty()) GTEST_SKIP() << "fsck.fat is not installed";
    // With -n fsck.fat only reports and writes nothing, so the image built from afterwards is the
    // one checked. A file system already damaged here would make the same check of back.img
    // meaningless.
    ASSERT_EQ(RunProgram(fsck, {"-n", disk}).ExitCode, 0) << "the test's own image is not clean";

    std::vector<std::string> build = {"build",
                                      "-q",
                                      "-o",
                                      dir.Path("disk.exe"),
                                      disk,
                                      "--label",
                                      KOVA_SAMPLES "/label.txt",
                                      "--message",
                                      KOVA_SAMPLES "/message.txt",
                                      "--references",
                                      KOVA_SAMPLES "/references.txt"};
    // Decides in one place whether the password options are passed and which form of label text,
    // sector data and trailer flag is expected.
    const bool protectedImage = *c.Password != '\0';
    if (protectedImage) build.insert(build.end(), {"--password", c.Password});
    const RunResult built = RunKova(build);
    ASSERT_EQ(built.ExitCode, 0) << built.Err;

    std::vector<std::string> extract = {"extract", "-q", dir.Path("disk.exe"),
                                        dir.Path("back.img")};
    if (protectedImage) extract.insert(extract.end(), {"--password", c.ExtractPassword});
    const RunResult extracted = RunKova(extract);
    ASSERT_EQ(extracted.ExitCode, 0) << extracted.Err;

    const std::vector<uint8_t> original = ReadBytes(disk);
    EXPECT_TRUE(ReadBytes(dir.Path("back.img")) == original) << "extracted bytes differ";
    const RunResult checked = RunProgram(fsck, {"-n", dir.Path("back.img")});
    EXPECT_EQ(checked.ExitCode, 0) << checked.Out << checked.Err;

    // The layout: stub with its slot, zero fill, header, stream, trailer.
    KovaFile file;
    std::string why;
    ASSERT_TRUE(ParseKovaFile(ReadBytes(dir.Path("disk.exe")), file, why)) << why;
    const std::vector<uint8_t> stub = ReadBytes(KOVA_STUB);
    // Rounds the stub's size up to a whole 512-byte sector: 1,000 bytes give 1511 / 512 = 2
    // sectors, or 1,024, and a stub of exactly 1,024 bytes stays at 1,024.
    EXPECT_EQ(file.ImageOffset, (stub.size() + 511) / 512 * 512);
    EXPECT_EQ(file.BaseOffset, 0x400u);
    // The 8 bytes from SlotOffset + 16 to SlotOffset + 23 may differ from the stub on disk; a
    // change anywhere else ends the test at the first such byte.
    for (std::size_t i = 0; i < stub.size(); ++i) {
        if (i < file.SlotOffset + 16 || i >= file.SlotOffset + 24) {
            ASSERT_EQ(file.Bytes[i], stub[i]) << "stub byte " << i << " changed";
        }
    }
    // The range is empty when the stub already ends on a sector boundary, and all_of is then true.
    EXPECT_TRUE(std::all_of(file.Bytes.begin() + static_cast<long>(stub.size()),
                            file.Bytes.begin() + file.ImageOffset,
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(file.Trailer.size(), 42u);

    const uint8_t* params = file.Params();
    EXPECT_EQ(U16(params + 0), 512);
    // The largest case is 80 * 2 * 36 = 5,760 sectors, which fits the 16-bit field.
    EXPECT_EQ(U16(params + 8), c.Cylinders * c.Heads * c.Sectors);
    EXPECT_EQ(U16(params + 13), c.Sectors);
    EXPECT_EQ(U16(params + 15), c.Heads);
    EXPECT_EQ(U16(params + 31), c.Cylinders);
    EXPECT_EQ(params[33], c.DeviceType);
    EXPECT_EQ(U16(params + 34), 0x0006);
    // The BIOS parameter block starts at byte 11 of a FAT boot sector, so byte 10 of these
    // parameters matches byte 21 of the diskette.
    EXPECT_EQ(params[10], original[21]) << "media descriptor of the boot sector";
    // Taken over the diskette's plain bytes in both kinds of image, so a protected image stores
    // the checksum of the data before protection.
    EXPECT_EQ(file.StoredChecksum, Crc16Teledisk(original.data(), original.size()));

    std::vector<uint8_t> records;
    ASSERT_TRUE(InflateRaw(file.Stream, records));
    // The length is that of the inflated records, not of the compressed stream.
    EXPECT_EQ(U32(file.Trailer.data() + 2), records.size()) << "trailer's record stream length";
    const RecordWalk walk = WalkRecords(records);
    ASSERT_EQ(walk.Error, "");
    ASSERT_EQ(walk.Label.size(), 4u);
    ASSERT_EQ(walk.SectorData.size(), original.size());
    if (protectedImage) {
        // An empty text would read as the terminating zero here and fail the comparison.
        EXPECT_EQ(static_cast<uint8_t>(walk.Label[3][0]), c.PasswordBytes);
        // The sizes were already found equal, so this difference can only lie in the bytes
        // themselves.
        EXPECT_FALSE(walk.SectorData == original) << "protected data stored in clear";
        EXPECT_EQ(file.Trailer[1] & 1, 1);
    } else {
        EXPECT_EQ(walk.Label[3], "");
        EXPECT_TRUE(walk.SectorData == original);
        EXPECT_EQ(file.Trailer[1] & 1, 0);
    }

    // Checks that info, too, accepts the password as typed for extraction and arrives at a
    // matching checksum.
    std::vector<std::string> info = {"info", dir.Path("disk.exe")};
    if (protectedImage) info.insert(info.end(), {"--password", c.ExtractPassword});
    const RunResult shown = RunKova(info);
    EXPECT_EQ(shown.ExitCode, 0) << shown.Err;
    EXPECT_NE(shown.Out.find("Checksum check:    OK"), std::string::npos) << shown.Out;
}

// Each size appears once open and once protected, with the two formatters swapped between them, so
// both tools' boot sectors are covered at each size. The last argument turns Name into the test's
// name, which GoogleTest requires to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Fat12, RoundTrip,
    testing::Values(RoundTripCase{"Open360K", 360, Formatter::MkfsFat, "", "", 0, 40, 2, 9, 0},
                    RoundTripCase{"Protected360K", 360, Formatter::Mformat, "kova", "KOVA", 4, 40,
                                  2, 9, 0},
                    RoundTripCase{"Open720K", 720, Formatter::Mformat, "", "", 0, 80, 2, 9, 2},
                    RoundTripCase{"Protected720K", 720, Formatter::MkfsFat, "Diskette-720",
                                  "diskette-720", 12, 80, 2, 9, 2},
                    RoundTripCase{"Open1440K", 1440, Formatter::Mformat, "", "", 0, 80, 2, 18, 7},
                    RoundTripCase{"Protected1440K", 1440, Formatter::MkfsFat, "12 chars ok!",
                                  "12 CHARS OK!", 12, 80, 2, 18, 7},
                    RoundTripCase{"Open2880K", 2880, Formatter::MkfsFat, "", "", 0, 80, 2, 36, 9},
                    RoundTripCase{"Protected2880K", 2880, Formatter::Mformat, "Größe", "gRößE", 5,
                                  80, 2, 36, 9}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kovatest
