// Diskette archives (ImageDisk, TeleDisk, CopyQM, APRIDISK, CFI, LDBS) as
// inputs of kova build and info, and ImageDisk as an output of kova extract:
// every restored sector is compared with the raw diskette the archive was
// made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/fat_image.h"
#include "tests/tools/archive_files.h"
#include "tests/tools/drive_process.h"
#include "tests/tools/kova_process.h"
#include "tests/tools/teledisk_lzh.h"

namespace kovatest {
namespace {

// A diskette size under test. Kilobytes * 1024 must equal the product of Shape: for DMF, 80 * 2 *
// 21 * 512 = 1720320 = 1680 * 1024. The round trip test asserts this on the image it made.
struct Diskette {
    // Becomes part of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* Name;
    int Kilobytes;
    Layout Shape;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Diskette; without it a failure would show the struct as raw bytes.
void PrintTo(const Diskette& d, std::ostream* out) { *out << d.Name; }

// Later tests pick entries by index, [1] for 720K and [2] for 1440K, so new sizes belong at the
// end.
const Diskette Diskettes[] = {
    {"360K", 360, {40, 2, 9}},
    {"720K", 720, {80, 2, 9}},
    {"1440K", 1440, {80, 2, 18}},
    {"DMF", 1680, {80, 2, 21}},
};

// A FAT diskette with files on it; DMF through mformat's explicit geometry.
std::string MakeDiskette(const Diskette& d, const std::string& path, const TempDir& dir) {
    // 21 sectors a track marks DMF here. Either way the data file fills about a third of the
    // diskette: 122880 bytes for 360K, 600000 for DMF.
    if (d.Shape.Sectors != 21)
        return MakeFatImage(path, d.Kilobytes, Formatter::MkfsFat,
                            {{"DATA.BIN", SampleBytes(d.Kilobytes * 1024 / 3, d.Kilobytes)}},
                            dir.Path(""));
    // The returned text ends up as the reason for a skipped test, so missing or failing tools do
    // not count as failures of kova.
    const std::string mformat = FindTool("mformat"), mcopy = FindTool("mcopy");
    if (mformat.empty() || mcopy.empty()) return "mtools is not installed";
    const RunResult made = RunProgram(mformat, {"-C", "-i", path, "-t", "80", "-h", "2", "-s", "21",
                                                "-c", "4", "-r", "1", "-v", "DMF", "::"});
    if (made.ExitCode != 0) return "mformat failed: " + made.Err;
    WriteBytes(dir.Path("DATA.BIN"), SampleBytes(600000, 1680));
    const RunResult copied = RunProgram(mcopy, {"-i", path, dir.Path("DATA.BIN"), "::"});
    return copied.ExitCode == 0 ? "" : "mcopy failed: " + copied.Err;
}

// Runs the text restorer of `exe`, writing the diskette into `out`.
RunResult Restore(const std::string& exe, const std::string& out) {
    // Going through env sets KOVA_SYSTEM for this one child process and leaves the test's own
    // environment alone.
    return RunProgram("/usr/bin/env", {"KOVA_SYSTEM=dos", exe, "/D=" + out});
}

// "" when every sector of `restored` equals `original`, else the first that
// differs.
std::string FirstDifferentSector(const std::vector<uint8_t>& original,
                                 const std::vector<uint8_t>& restored, const Layout& l) {
    // Checked first because the loop below reads both buffers up to the original's length.
    if (restored.size() != original.size())
        return "restored " + std::to_string(restored.size()) + " bytes of " +
               std::to_string(original.size());
    const std::size_t count = original.size() / l.SectorBytes;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::memcmp(original.data() + i * l.SectorBytes, restored.data() + i * l.SectorBytes,
                        l.SectorBytes) != 0) {
            // With 9 sectors and 2 heads, index 100 is on track 11, which is cylinder 5 head 1,
            // and 100 % 9 + 1 makes it sector 2.
            const std::size_t track = i / l.Sectors;
            return "cylinder " + std::to_string(track / l.Heads) + " head " +
                   std::to_string(track % l.Heads) + " sector " + std::to_string(i % l.Sectors + 1);
        }
    }
    return "";
}

// One archive format. Driver also chooses how the test makes the file and ends the test's name;
// Format must appear in the output of both info and build.
struct ArchiveCase {
    const char* Driver;  // the libdsk driver that writes it; "apridisk" and "tdlzh" made here
    const char* Format;  // how kova info names it
};

void PrintTo(const ArchiveCase& a, std::ostream* out) { *out << a.Driver; }

// Combined with the four diskettes, these seven formats give 28 round trips.
const ArchiveCase Archives[] = {
    {"imd", "ImageDisk"},
    {"tele", "TeleDisk"},
    {"tdlzh", "TeleDisk (advanced compression)"},
    {"copyqm", "CopyQM"},
    {"apridisk", "APRIDISK"},
    {"cfi", "CFI"},
    {"ldbs", "LibDsk block store (LDBS)"},
};

class ArchiveRoundTrip : public testing::TestWithParam<std::tuple<Diskette, ArchiveCase>> {};

// Makes a raw diskette, packs it into the archive, checks what info says, builds a self-restoring
// file from the archive, runs that file and compares its output with the raw diskette. ASSERT
// guards the steps whose results the later ones need.
TEST_P(ArchiveRoundTrip, RestoresEverySectorOfTheArchivedDiskette) {
    const auto& [diskette, archive] = GetParam();
    TempDir dir;
    const std::string raw = dir.Path("disk.img");
    if (const std::string why = MakeDiskette(diskette, raw, dir); !why.empty()) GTEST_SKIP() << why;
    const std::vector<uint8_t> original = ReadBytes(raw);
    // The archive writers step through this buffer by Shape without a length check, so a wrong
    // size has to stop the test here.
    ASSERT_EQ(original.size(), diskette.Kilobytes * 1024u);

    // A name that says nothing: the format is known by the content.
    const std::string file = dir.Path("archive.bin");
    // Driver is a C string; the conversion makes == compare the text and not the pointers.
    if (std::string(archive.Driver) == "apridisk") {
        WriteBytes(file, ApridiskFile(original, diskette.Shape));
    } else if (std::string(archive.Driver) == "tdlzh") {
        // Made in two steps: libdsk writes a plain TeleDisk file, and TelediskAdvanced turns its
        // bytes into the compressed kind.
        ASSERT_EQ(WriteWithLibdsk(original, diskette.Shape, "tele", dir.Path("plain.td0")), "");
        WriteBytes(file, TelediskAdvanced(ReadBytes(dir.Path("plain.td0"))));
    } else {
        const std::string why = WriteWithLibdsk(original, diskette.Shape, archive.Driver, file);
        ASSERT_EQ(why, "");
    }

    const RunResult info = RunKova({"info", file});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    // The run of spaces is part of the match, so a change to the column width of info's output
    // breaks this check.
    EXPECT_NE(info.Out.find(std::string("Format:            ") + archive.Format + " archive"),
              std::string::npos)
        << info.Out;
    const Layout& l = diskette.Shape;
    // For 360K this is "40 cylinders, 2 heads, 9 sectors of 512 bytes".
    const std::string shape = std::to_string(l.Cylinders) + " cylinders, " +
                              std::to_string(l.Heads) + " heads, " + std::to_string(l.Sectors) +
                              " sectors of 512 bytes";
    EXPECT_NE(info.Out.find(shape), std::string::npos) << info.Out;

    const std::string exe = dir.Path("disk.exe");
    const RunResult built = RunKova({"build", "-o", exe, file});
    ASSERT_EQ(built.ExitCode, 0) << built.Err;
    EXPECT_NE(built.Out.find(archive.Format), std::string::npos) << built.Out;
    const RunResult restored = Restore(exe, dir.Path("restored.img"));
    ASSERT_EQ(restored.ExitCode, 0) << restored.Out << restored.Err;
    EXPECT_EQ(FirstDifferentSector(original, ReadBytes(dir.Path("restored.img")), l), "");
    // The geometry the trailer notes is the archive's.
    const RunResult built_info = RunKova({"info", exe});
    EXPECT_NE(built_info.Out.find("geometry from the archive's tracks"), std::string::npos)
        << built_info.Out;
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveRoundTrip,
                         testing::Combine(testing::ValuesIn(Diskettes),
                                          testing::ValuesIn(Archives)),
                         [](const testing::TestParamInfo<std::tuple<Diskette, ArchiveCase>>& p) {
                             // Gives names such as 360K_imd. GoogleTest needs each one to be
                             // unique within the suite.
                             return std::string(std::get<0>(p.param).Name) + "_" +
                                    std::get<1>(p.param).Driver;
                         });

// A 160K single-sided diskette whose ImageDisk archive marks three sectors:
// one read with a CRC error, one recorded as unavailable, one absent from
// its track.
class BadSectors : public testing::Test {
protected:
    // Builds the archive from intact tracks and then damages it. original_ stays whole, so that
    // Filled can start from it.
    void SetUp() override {
        original_ = SampleBytes(layout_.Cylinders * layout_.Sectors * 512, 160);
        std::vector<ImdTrack> tracks = ImdTracksOf(original_, layout_);
        // With one head the track index is the cylinder, and sector indexes are one below the
        // sector numbers. The data itself stays in the archive, only flagged; Filled still expects
        // it to be replaced.
        tracks[3].Sectors[4].DataError = true;                   // C3 H0 S5
        // Emptied data is written as an "unavailable" record, so the track still lists eight
        // sectors.
        tracks[7].Sectors[1].Data.clear();                       // C7 H0 S2
        // Erasing takes the sector out of the numbering map too, leaving the track with a count of
        // seven.
        tracks[9].Sectors.erase(tracks[9].Sectors.begin() + 7);  // C9 H0 S8
        WriteBytes(dir_.Path("bad.imd"), ImageDiskFile(tracks));
    }

    // The raw diskette with the marked sectors as --allow-bad-sectors fills them.
    std::vector<uint8_t> Filled() const {
        // The intact sectors must come through untouched, so only the three marked ones are
        // overwritten in the copy.
        std::vector<uint8_t> disk = original_;
        // Each index is cylinder * 8 + sector - 1, so C3 S5 is 28 and starts at byte 14336. The
        // 11-character text starts afresh in each sector: 46 whole copies and then "BAD SE" make
        // 512 bytes. These must match the marks set in SetUp.
        for (const unsigned index : {3 * 8 + 4, 7 * 8 + 1, 9 * 8 + 7})
            for (unsigned i = 0; i < 512; ++i) disk[index * 512 + i] = "BAD SECTOR "[i % 11];
        return disk;
    }

    // 40 * 1 * 8 * 512 = 163840 bytes, the size original_ must have.
    const Layout layout_{40, 1, 8};
    // GoogleTest makes a new fixture object for each test, so SetUp writes bad.imd anew every
    // time.
    TempDir dir_;
    std::vector<uint8_t> original_;
};

// Follows the order of the cylinders. An unavailable sector and one absent from its track are both
// reported as "missing"; only the CRC error has a wording of its own.
const char* const MarkedSectors = "C3 H0 S5 (data error), C7 H0 S2 (missing), C9 H0 S8 (missing)";

// Build must refuse the archive and leave no output, while info must still succeed and list the
// same sectors.
TEST_F(BadSectors, AreRefusedWithTheirAddresses) {
    // ImageDisk, and TeleDisk and LDBS copies of it made by libdsk's own
    // writers, which keep the marks.
    for (const char* driver : {"imd", "tele", "ldbs"}) {
        std::string file = dir_.Path("bad.imd");
        if (std::string(driver) != "imd") {
            file = dir_.Path(std::string("bad.") + driver);
            ASSERT_EQ(CopyWithLibdsk(dir_.Path("bad.imd"), driver, file), "");
        }
        const RunResult built = RunKova({"build", "-o", dir_.Path("out.exe"), file});
        // In these tests 2 is the exit code for an input that is refused, and 1 the one for a
        // wrong option.
        EXPECT_EQ(built.ExitCode, 2) << driver;
        EXPECT_NE(built.Err.find(std::string("3 sectors: ") + MarkedSectors), std::string::npos)
            << driver << ": " << built.Err;
        EXPECT_NE(built.Err.find("--allow-bad-sectors"), std::string::npos) << built.Err;
        // The passes share one output name, so a file left by one format would fail the next ones
        // as well.
        EXPECT_FALSE(Exists(dir_.Path("out.exe")));

        const RunResult info = RunKova({"info", file});
        EXPECT_EQ(info.ExitCode, 0) << info.Err;
        EXPECT_NE(info.Out.find(std::string("3 marked unreadable or missing: ") + MarkedSectors),
                  std::string::npos)
            << driver << ": " << info.Out;
    }
}

// Hundreds of bad sectors: kova info names the first 32 and counts the rest,
// as kova build's refusal does; the JSON document still lists them all.
TEST(ManyBadSectors, AreCutOnTheInfoLine) {
    TempDir dir;
    const Layout layout{40, 1, 8};
    std::vector<ImdTrack> tracks = ImdTracksOf(SampleBytes(163840, 5), layout);
    // Thirty tracks of eight sectors make the 240 that the line must count.
    for (std::size_t t = 0; t < 30; ++t)
        for (ImdSector& sector : tracks[t].Sectors) sector.DataError = true;
    WriteBytes(dir.Path("bad.imd"), ImageDiskFile(tracks));
    const RunResult info = RunKova({"info", dir.Path("bad.imd")});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    const std::size_t at = info.Out.find("Bad sectors:       240 marked unreadable or missing: ");
    // Must stop the test: substr throws when its start is npos.
    ASSERT_NE(at, std::string::npos) << info.Out;
    // Cut at the line's end, so that the checks below cannot be met by, or measure, text further
    // down.
    const std::string line = info.Out.substr(at, info.Out.find('\n', at) - at);
    // Eight sectors a track puts the 32nd bad one at the end of cylinder 3, and 240 - 32 leaves
    // 208.
    EXPECT_NE(line.find("C3 H0 S8 (data error) and 208 more"), std::string::npos) << line;
    // An uncut list would run to over 5000 characters, at more than 20 for each of 240 sectors.
    EXPECT_LT(line.size(), 1000u) << line;
    const RunResult json = RunKova({"info", "--json", dir.Path("bad.imd")});
    // Cylinder 29 sector 8 is the last of the 240, so finding it shows that the JSON list was not
    // cut at 32.
    EXPECT_NE(json.Out.find("\"cylinder\": 29,\n      \"head\": 0,\n      \"sector\": 8,"),
              std::string::npos);
}

TEST_F(BadSectors, AreListedInTheJsonDocument) {
    const RunResult info = RunKova({"info", "--json", dir_.Path("bad.imd")});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_NE(info.Out.find("\"schema\": \"kova-image/1\""), std::string::npos) << info.Out;
    // The match covers key order, line breaks and indentation, so a change in the JSON layout
    // shows up here.
    EXPECT_NE(info.Out.find("\"cylinder\": 3,\n      \"head\": 0,\n      \"sector\": 5,\n"
                            "      \"trouble\": \"data error\""),
              std::string::npos)
        << info.Out;
    // Of the three marked sectors only C9 H0 S8 has number 8, so this is the one absent from its
    // track.
    EXPECT_NE(info.Out.find("\"sector\": 8,\n      \"trouble\": \"missing\""), std::string::npos)
        << info.Out;
}

// Follows the filled sectors from build through to the restored diskette, with the note about them
// checked at both ends.
TEST_F(BadSectors, AreFilledAndNamedWhenAllowed) {
    const std::string exe = dir_.Path("out.exe");
    const RunResult built =
        RunKova({"build", "-q", "-o", exe, dir_.Path("bad.imd"), "--allow-bad-sectors"});
    ASSERT_EQ(built.ExitCode, 0) << built.Err;
    // The note must reach the error output even though -q is given.
    EXPECT_NE(built.Err.find(std::string("3 sectors filled with \"BAD SECTOR\"")),
              std::string::npos)
        << built.Err;

    // The restorer shows the note with the technical references.
    const RunResult restored = Restore(exe, dir_.Path("restored.img"));
    ASSERT_EQ(restored.ExitCode, 0) << restored.Out << restored.Err;
    EXPECT_NE(
        restored.Out.find(std::string("filled with \"BAD SECTOR\" when this file was made: ") +
                          MarkedSectors),
        std::string::npos)
        << restored.Out;
    // Compared with Filled and not with original_: the sector with the CRC error must carry the
    // fill text, not the data the archive still holds for it.
    EXPECT_EQ(FirstDifferentSector(Filled(), ReadBytes(dir_.Path("restored.img")), layout_), "");
}

// Layouts a self-restoring file cannot hold, each refused with the track named.
struct LayoutCase {
    // Used unchanged as the test's name, so letters, digits and underscores only.
    const char* Name;
    // Damages a sound track list in place. A plain function pointer is enough, as the lambdas in
    // the table capture nothing.
    void (*Change)(std::vector<ImdTrack>&);
    // Must appear word for word in build's error output.
    const char* Message;
};

// Each change works on 40 tracks of one head and eight sectors, so the index in t is the cylinder
// that the message names.
const LayoutCase Unholdable[] = {
    {"SectorOfAnotherSize",
     [](std::vector<ImdTrack>& t) {
         // Both the size and the data have to shrink: the size code is taken from SectorBytes,
         // while the data is written at its own length. If they disagreed, the rest of the file
         // would be read out of step.
         t[5].SectorBytes = 256;
         for (ImdSector& s : t[5].Sectors) s.Data.resize(256);
     },
     "cylinder 5 head 0 holds a sector of 256 bytes, the other tracks sectors of 512"},
    {"ExtraSector",
     [](std::vector<ImdTrack>& t) {
         // Joins sectors 1 to 8 with a full 512 bytes, so the number is the only thing wrong with
         // it.
         t[6].Sectors.push_back({9, std::vector<uint8_t>(512, 9)});
     },
     "cylinder 6 head 0 holds sector 9, the other tracks sectors 1 to 8"},
    {"SectorTwice", [](std::vector<ImdTrack>& t) { t[2].Sectors[7].Number = 1; },
     "cylinder 2 head 0 holds sector 1 twice"},
    {"NumberedFromZero",
     [](std::vector<ImdTrack>& t) {
         // Every track now runs from 0 to 7. All are alike, and the message names the first,
         // cylinder 0.
         for (ImdTrack& track : t)
             for (ImdSector& s : track.Sectors) --s.Number;
     },
     "cylinder 0 head 0 holds sector 0"},
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.Name; }

class UnholdableLayout : public testing::TestWithParam<LayoutCase> {};

// Writes the changed tracks as an ImageDisk file and expects build to refuse it, name the track
// and leave no output file.
TEST_P(UnholdableLayout, IsRefusedNamingTheTrack) {
    TempDir dir;
    const Layout layout{40, 1, 8};
    std::vector<ImdTrack> tracks = ImdTracksOf(SampleBytes(40 * 8 * 512, 1), layout);
    GetParam().Change(tracks);
    WriteBytes(dir.Path("odd.imd"), ImageDiskFile(tracks));
    const RunResult built = RunKova({"build", "-o", dir.Path("out.exe"), dir.Path("odd.imd")});
    EXPECT_EQ(built.ExitCode, 2);
    EXPECT_NE(built.Err.find("cannot go into a self-restoring file"), std::string::npos)
        << built.Err;
    EXPECT_NE(built.Err.find(GetParam().Message), std::string::npos) << built.Err;
    EXPECT_FALSE(Exists(dir.Path("out.exe")));
}

INSTANTIATE_TEST_SUITE_P(Tracks, UnholdableLayout, testing::ValuesIn(Unholdable),
                         [](const testing::TestParamInfo<LayoutCase>& p) { return p.param.Name; });

// Takes a raw 720K diskette into a self-restoring file, out as ImageDisk, into a second such file
// and back to raw, where the sectors must be the same. The ImageDisk copy is then also built from
// standard input.
TEST(ArchiveOutput, ExtractWritesAnImageDiskFileThatBuildsTheSameDiskette) {
    TempDir dir;
    const std::string raw = dir.Path("disk.img");
    if (const std::string why = MakeDiskette(Diskettes[1], raw, dir); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(RunKova({"build", "-q", "-o", dir.Path("a.exe"), raw}).ExitCode, 0);
    const RunResult extracted =
        RunKova({"extract", "-q", dir.Path("a.exe"), dir.Path("copy.imd"), "--format", "imd"});
    ASSERT_EQ(extracted.ExitCode, 0) << extracted.Err;
    const std::vector<uint8_t> imd = ReadBytes(dir.Path("copy.imd"));
    // The min keeps the range inside a file shorter than four bytes, which then fails as a
    // mismatch.
    EXPECT_EQ(std::string(imd.begin(), imd.begin() + std::min<std::size_t>(4, imd.size())), "IMD ");

    const RunResult info = RunKova({"info", dir.Path("copy.imd")});
    EXPECT_NE(info.Out.find("ImageDisk archive"), std::string::npos) << info.Out;
    ASSERT_EQ(RunKova({"build", "-q", "-o", dir.Path("b.exe"), dir.Path("copy.imd")}).ExitCode, 0);
    ASSERT_EQ(RunKova({"extract", "-q", dir.Path("b.exe"), dir.Path("back.img")}).ExitCode, 0);
    EXPECT_EQ(
        FirstDifferentSector(ReadBytes(raw), ReadBytes(dir.Path("back.img")), Diskettes[1].Shape),
        "");

    // The archive read from standard input, as a raw image can be.
    RunOptions fromFile;
    fromFile.InputPath = dir.Path("copy.imd");
    // With "-" there is no file name to go by, so the archive has to be recognised by its content.
    const RunResult piped = RunKova({"build", "-q", "-o", dir.Path("c.exe"), "-"}, fromFile);
    ASSERT_EQ(piped.ExitCode, 0) << piped.Err;
    ASSERT_EQ(RunKova({"extract", "-q", dir.Path("c.exe"), dir.Path("piped.img")}).ExitCode, 0);
    EXPECT_EQ(
        FirstDifferentSector(ReadBytes(raw), ReadBytes(dir.Path("piped.img")), Diskettes[1].Shape),
        "");

    // An unknown format is a usage error: exit code 1, a list of the accepted names and no output
    // file.
    const RunResult wrong =
        RunKova({"extract", dir.Path("a.exe"), dir.Path("x.img"), "--format", "hfe"});
    EXPECT_EQ(wrong.ExitCode, 1);
    EXPECT_NE(wrong.Err.find("expected one of raw, imd, dsk,"), std::string::npos) << wrong.Err;
    EXPECT_FALSE(Exists(dir.Path("x.img")));
}

// kova extract --format writes through the table kova convert does (whose
// tests go through every format): a raw image, ImageDisk, whose files use
// only the modes the format defines, the 2.88 MB one included, and APRIDISK,
// which libdsk writes only into a file begun for it; dsktrans reads each back
// whole.
class ExtractFormat : public testing::TestWithParam<std::tuple<int, const char*>> {};

// Reading back with another program keeps a mistake shared by kova's own writer and reader from
// going unnoticed.
TEST_P(ExtractFormat, ReadsBackWithDsktrans) {
    const auto& [kilobytes, format] = GetParam();
    const std::string dsktrans = FindTool("dsktrans");
    if (dsktrans.empty()) GTEST_SKIP() << "dsktrans (libdsk-utils) is not installed";
    TempDir dir;
    const std::string raw = dir.Path("disk.img");
    const std::string why =
        MakeFatImage(raw, kilobytes, Formatter::MkfsFat,
                     {{"DATA.BIN", SampleBytes(kilobytes * 1024 / 3, kilobytes)}}, dir.Path(""));
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(RunKova({"build", "-q", "-o", dir.Path("a.exe"), raw}).ExitCode, 0);
    const RunResult extracted =
        RunKova({"extract", "-q", dir.Path("a.exe"), dir.Path("copy"), "--format", format});
    ASSERT_EQ(extracted.ExitCode, 0) << extracted.Err;
    // The same word names the format for kova's --format and for dsktrans's -itype, so a value in
    // the list below must be known to both.
    const RunResult read = RunProgram(
        dsktrans, {"-itype", format, "-otype", "raw", dir.Path("copy"), dir.Path("back.img")});
    ASSERT_EQ(read.ExitCode, 0) << read.Err;
    const std::vector<uint8_t> back = ReadBytes(dir.Path("back.img"));
    // Checked apart from the content, because the comparison below reports only true or false and
    // would not show a wrong length.
    EXPECT_EQ(back.size(), kilobytes * 1024u);
    EXPECT_TRUE(back == ReadBytes(raw));
}

// Four sizes by three formats give twelve tests, with names such as 2880K_apridisk.
INSTANTIATE_TEST_SUITE_P(Diskettes, ExtractFormat,
                         testing::Combine(testing::Values(360, 720, 1440, 2880),
                                          testing::Values("raw", "imd", "apridisk")),
                         [](const testing::TestParamInfo<std::tuple<int, const char*>>& p) {
                             return std::to_string(std::get<0>(p.param)) + "K_" +
                                    std::get<1>(p.param);
                         });

// kova write takes an archive as kova build does: onto a blank virtual
// diskette, every sector as the raw diskette had it; an archive with bad
// sectors is refused, or written filled when allowed.
TEST(ArchiveWrite, PutsTheArchivedDisketteOnADiskette) {
    TempDir dir;
    const std::string raw = dir.Path("disk.img");
    if (const std::string why = MakeDiskette(Diskettes[2], raw, dir); !why.empty())
        GTEST_SKIP() << why;
    const std::vector<uint8_t> original = ReadBytes(raw);
    // The TeleDisk file takes the compressed route again, so write has to unpack it as well.
    ASSERT_EQ(WriteWithLibdsk(original, Diskettes[2].Shape, "tele", dir.Path("plain.td0")), "");
    WriteBytes(dir.Path("disk.td0"), TelediskAdvanced(ReadBytes(dir.Path("plain.td0"))));
    ASSERT_EQ(WriteWithLibdsk(original, Diskettes[2].Shape, "copyqm", dir.Path("disk.cqm")), "");
    ASSERT_EQ(WriteWithLibdsk(original, Diskettes[2].Shape, "imd", dir.Path("disk.imd")), "");
    for (const char* name : {"disk.imd", "disk.td0", "disk.cqm"}) {
        // Each archive gets a diskette file of its own, such as disk.imd.a, so a pass cannot be
        // met by sectors an earlier one wrote.
        const std::string diskette = dir.Path(std::string(name) + ".a");
        const RunResult written =
            RunKovaWith({"KOVA_DRIVE_A=file:" + diskette}, {"write", "-q", dir.Path(name), "a:"});
        ASSERT_EQ(written.ExitCode, 0) << name << ": " << written.Err;
        EXPECT_EQ(FirstDifferentSector(original, ReadBytes(diskette), Diskettes[2].Shape), "")
            << name;
    }
}

// Both runs use the same drive. The refused one must not even create the diskette file, so what
// the second run is checked on is its own work.
TEST_F(BadSectors, AreRefusedOrFilledByWriteToo) {
    const std::string diskette = dir_.Path("a.img");
    const std::string drive = "KOVA_DRIVE_A=file:" + diskette;
    const RunResult refused = RunKovaWith({drive}, {"write", "-q", dir_.Path("bad.imd"), "a:"});
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_NE(refused.Err.find(MarkedSectors), std::string::npos) << refused.Err;
    EXPECT_FALSE(Exists(diskette));

    const RunResult filled =
        RunKovaWith({drive}, {"write", "-q", dir_.Path("bad.imd"), "a:", "--allow-bad-sectors"});
    ASSERT_EQ(filled.ExitCode, 0) << filled.Err;
    EXPECT_NE(filled.Err.find(std::string("3 sectors written filled with \"BAD SECTOR\"")),
              std::string::npos)
        << filled.Err;
    // The whole diskette is compared, so sectors next to the filled ones must still hold their own
    // data.
    EXPECT_EQ(FirstDifferentSector(Filled(), ReadBytes(diskette), layout_), "");
}

// kova convert carries the marks into ImageDisk, which records them (and
// back out of it: the same three sectors); a format that cannot mark them
// refuses them with nothing written, or takes them filled when allowed.
TEST_F(BadSectors, AreCarriedIntoImageDiskAndRefusedOrFilledElsewhere) {
    // Succeeds without --allow-bad-sectors, since ImageDisk can hold the marks. The output format
    // is given by the file name alone.
    const RunResult carried = RunKova({"convert", dir_.Path("bad.imd"), dir_.Path("copy.imd")});
    ASSERT_EQ(carried.ExitCode, 0) << carried.Err;
    EXPECT_NE(carried.Out.find("3 sectors marked bad"), std::string::npos) << carried.Out;
    const RunResult info = RunKova({"info", dir_.Path("copy.imd")});
    EXPECT_NE(info.Out.find(std::string("3 marked unreadable or missing: ") + MarkedSectors),
              std::string::npos)
        << info.Out;
    // Reads the converted copy and not bad.imd, so the fill relies on marks that have already been
    // through one conversion.
    ASSERT_EQ(RunKova({"convert", "-q", dir_.Path("copy.imd"), dir_.Path("filled.img"),
                       "--allow-bad-sectors"})
                  .ExitCode,
              0);
    EXPECT_EQ(FirstDifferentSector(Filled(), ReadBytes(dir_.Path("filled.img")), layout_), "");

    for (const char* out : {"copy.img", "copy.ldbs", "copy.td0"}) {
        const RunResult refused = RunKova({"convert", dir_.Path("copy.imd"), dir_.Path(out)});
        EXPECT_EQ(refused.ExitCode, 2) << out;
        EXPECT_NE(refused.Err.find(std::string("3 sectors: ") + MarkedSectors), std::string::npos)
            << refused.Err;
        EXPECT_NE(refused.Err.find("cannot mark them, --allow-bad-sectors fills them"),
                  std::string::npos)
            << refused.Err;
        // The first line break must be the last character, which holds the refusal to a single
        // line.
        EXPECT_EQ(refused.Err.find('\n'), refused.Err.size() - 1) << refused.Err;
        EXPECT_FALSE(Exists(dir_.Path(out))) << out;
    }
    const RunResult filled = RunKova(
        {"convert", "-q", dir_.Path("bad.imd"), dir_.Path("filled.ldbs"), "--allow-bad-sectors"});
    ASSERT_EQ(filled.ExitCode, 0) << filled.Err;
    EXPECT_NE(filled.Err.find("3 sectors written filled with \"BAD SECTOR\""), std::string::npos)
        << filled.Err;
    // Runs without --allow-bad-sectors and has to succeed: once filled, the sectors are ordinary
    // data and the LDBS file carries no marks.
    ASSERT_EQ(RunKova({"convert", "-q", dir_.Path("filled.ldbs"), dir_.Path("back.img")}).ExitCode,
              0);
    EXPECT_EQ(FirstDifferentSector(Filled(), ReadBytes(dir_.Path("back.img")), layout_), "");
}

// Raw stays raw: an image whose first sector happens to begin with an archive
// format's mark is still taken by the raw rules, and --geometry is for raw
// images only.
TEST(RawImages, AreNotTakenForArchives) {
    TempDir dir;
    // Each mark replaces only the first few bytes of a 737280-byte (720K) image; the rest does not
    // follow the archive format.
    for (const std::string mark : {"IMD 1.18: ", "TD", "td", "CQ\x14", "LBS\x01"}) {
        std::vector<uint8_t> disk = SampleBytes(737280, 7);
        // size() leaves out the closing NUL, so just the mark is overwritten.
        std::memcpy(disk.data(), mark.data(), mark.size());
        WriteBytes(dir.Path("disk.img"), disk);
        const RunResult info = RunKova({"info", dir.Path("disk.img")});
        EXPECT_NE(info.Out.find("Format:            raw diskette image"), std::string::npos)
            << mark << ": " << info.Out << info.Err;
        ASSERT_EQ(RunKova({"build", "-q", "-o", dir.Path("d.exe"), dir.Path("disk.img")}).ExitCode,
                  0);
        ASSERT_EQ(RunKova({"extract", "-q", dir.Path("d.exe"), dir.Path("back.img")}).ExitCode, 0);
        // Compared with the altered image: the mark itself must come back as ordinary data.
        EXPECT_TRUE(ReadBytes(dir.Path("back.img")) == disk) << mark;
    }

    const Layout layout{40, 1, 8};
    WriteBytes(dir.Path("a.imd"), ImageDiskFile(ImdTracksOf(SampleBytes(163840, 2), layout)));
    // The geometry given matches the archive's own, so the refusal is about the option and not
    // about a conflict between the two.
    const RunResult both =
        RunKova({"build", "-o", dir.Path("g.exe"), dir.Path("a.imd"), "--geometry", "40x1x8"});
    EXPECT_EQ(both.ExitCode, 1);
    EXPECT_NE(both.Err.find("--geometry applies to raw images only"), std::string::npos)
        << both.Err;
}

TEST(DamagedArchives, AreReportedAsSuch) {
    TempDir dir;
    const Layout layout{40, 1, 8};
    std::vector<uint8_t> file = ImageDiskFile(ImdTracksOf(SampleBytes(163840, 3), layout));
    // A track takes 5 + 8 + 8 * 513 = 4117 bytes after a 49-byte header, so half of the 164729
    // bytes ends inside the last sector of the twentieth track. The header and the first tracks
    // stay sound, and the file is still known as ImageDisk.
    file.resize(file.size() / 2);
    WriteBytes(dir.Path("cut.imd"), file);
    const RunResult built = RunKova({"build", "-o", dir.Path("out.exe"), dir.Path("cut.imd")});
    // Damage counts as a refused input, the same exit code as bad sectors, and the message must
    // name the format.
    EXPECT_EQ(built.ExitCode, 2);
    EXPECT_NE(built.Err.find("a damaged ImageDisk archive"), std::string::npos) << built.Err;
}

}  // namespace
}  // namespace kovatest
