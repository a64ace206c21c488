// Bad inputs end with a clear message and a documented nonzero exit code,
// never a crash, and never leave a half-written output.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/tools/image_file_reader.h"
#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

// Good files to damage: one open and one protected, built once.
class BadInput : public testing::Test {
protected:
    // Runs once before the suite's first test. The two build results are only stored here; SetUp
    // checks them, so a failed build shows up in each test instead of passing unseen.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        // 737280 bytes are 160 tracks of 9 * 512 = 4608 bytes. The cases below that add or drop
        // tracks count on these sizes.
        WriteBytes(dir_->Path("disk.img"), SampleBytes(737280, 11));
        open_ = RunKova({"build", "-q", "-o", dir_->Path("open.exe"), dir_->Path("disk.img")});
        // Made from the same diskette as open.exe, so the two differ in protection and not in
        // content.
        locked_ = RunKova({"build", "-q", "-o", dir_->Path("locked.exe"), dir_->Path("disk.img"),
                           "--password", "Tr4ck"});
        std::string why;
        ParseKovaFile(ReadBytes(dir_->Path("open.exe")), openFile_, why);
    }
    static void TearDownTestSuite() { delete dir_; }

    // ASSERT ends SetUp at once and gtest then skips the test body, so no case is derived from a
    // file that was not built.
    void SetUp() override {
        ASSERT_EQ(open_.ExitCode, 0) << open_.Err;
        ASSERT_EQ(locked_.ExitCode, 0) << locked_.Err;
    }

    static TempDir* dir_;
    // Kept for the whole suite, because SetUp needs the exit code and error text of builds that
    // ran earlier.
    static RunResult open_, locked_;
    static KovaFile openFile_;
};

TempDir* BadInput::dir_ = nullptr;
RunResult BadInput::open_, BadInput::locked_;
KovaFile BadInput::openFile_;

// One row of the table below. `good` and `file` are shared by all rows and taken as const;
// whatever a row damages is a copy that it writes into `work`.
struct BadCase {
    const char* Name;
    // Prepares the inputs in `work` and returns kova's arguments.
    std::function<std::vector<std::string>(const TempDir& good, const KovaFile& file,
                                           const TempDir& work)>
        Arguments;
    // In this table 1 stands for a wrong command line, 2 for an input that cannot be used, 3 for a
    // damaged self-restoring file and 4 for trouble with a password.
    int ExitCode;
    const char* Message;  // a part of the error message
};

std::vector<uint8_t> Cut(const KovaFile& file, std::size_t size) {
    // `size` is not checked against the file's length, so callers must pass offsets that lie
    // inside the file.
    return std::vector<uint8_t>(file.Bytes.begin(), file.Bytes.begin() + static_cast<long>(size));
}

// The good file with its stream replaced by `records` deflated with zlib.
std::vector<uint8_t> WithRecords(const KovaFile& file, const std::vector<uint8_t>& records) {
    // deflate is called once and nothing loops for more room, so the buffer must take the whole
    // result at the first go.
    std::vector<uint8_t> stream(compressBound(static_cast<uLong>(records.size())) + 64);
    z_stream zs{};
    // Window bits of -15 give a raw deflate stream, without zlib's header and checksum, which is
    // the form GoodRecords reads with InflateRaw.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // zlib declares next_in without const but does not write through it, so the cast leaves
    // `records` unchanged.
    zs.next_in = const_cast<Bytef*>(records.data());
    zs.avail_in = static_cast<uInt>(records.size());
    zs.next_out = stream.data();
    zs.avail_out = static_cast<uInt>(stream.size());
    deflate(&zs, Z_FINISH);
    // Drops the unused end of the buffer. The length field and the position of the trailer both
    // follow from this size.
    stream.resize(zs.total_out);
    deflateEnd(&zs);
    // Keeps the stub and the 42-byte image header. Apart from the length field they stay those of
    // the good file, so a checksum stored there is not adapted to the new records.
    std::vector<uint8_t> bytes = Cut(file, file.ImageOffset + 42);
    const uint32_t length = static_cast<uint32_t>(stream.size());
    // The stream length fills the header's last four bytes, 38 to 41, lowest byte first:
    // 0x00012345 is stored as 45 23 01 00. Without this the damage would show as a wrong length
    // and not as the fault the case is about.
    for (int i = 0; i < 4; ++i)
        bytes[file.ImageOffset + 38 + i] = static_cast<uint8_t>(length >> (8 * i));
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    // The trailer comes straight after the stream, so it moves when the new stream is shorter or
    // longer than the old one.
    bytes.insert(bytes.end(), file.Trailer.begin(), file.Trailer.end());
    return bytes;
}

// The counterpart of WithRecords: a case inflates the records, edits them and packs them again. A
// record is a type byte, a four-byte length with the lowest byte first, and then that many bytes.
// The message table, record 128, comes first and the label record, record 2, follows it.
std::vector<uint8_t> GoodRecords(const KovaFile& file) {
    std::vector<uint8_t> records;
    InflateRaw(file.Stream, records);
    return records;
}

// Changes the first match and no later one. If `from` does not occur, the text comes back as it
// was, and the case then fails because the build has nothing to complain about.
std::string MessagesWith(const std::string& dumpedPath, const std::string& from,
                         const std::string& to) {
    const std::vector<uint8_t> bytes = ReadBytes(dumpedPath);
    std::string text(bytes.begin(), bytes.end());
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The output is called out.img because that is one of the two names the test afterwards expects
// not to exist.
std::vector<std::string> ExtractOf(const TempDir& work, const std::vector<uint8_t>& bytes) {
    WriteBytes(work.Path("bad.exe"), bytes);
    return {"extract", work.Path("bad.exe"), work.Path("out.img")};
}

// Takes the texts from kova's own dump of open.exe, changes one place and builds with the result.
// The `from` patterns rely on the form of the dump: an entry number, a tab and the quoted text.
std::vector<std::string> BuildWithMessages(const TempDir& good, const TempDir& work,
                                           const std::string& from, const std::string& to) {
    const RunResult dumped = RunKova({"info", "--messages", good.Path("open.exe")});
    WriteText(work.Path("dump.txt"), dumped.Out);
    WriteText(work.Path("messages.txt"), MessagesWith(work.Path("dump.txt"), from, to));
    return {"build",
            "-o",
            work.Path("out.exe"),
            good.Path("disk.img"),
            "--messages",
            work.Path("messages.txt")};
}

// Rows that go through WithRecords keep a valid stream and a right length field, so the record
// itself is what gets refused. Rows that change f.Bytes directly test the layers before that: the
// slot, the header and the compressed data.
const BadCase BadCases[] = {
    {"FileEndsInsideTheHeader",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         // The header is 42 bytes long, so 22 of them are missing, among them the stream length at
         // offset 38.
         return ExtractOf(w, Cut(f, f.ImageOffset + 20));
     },
     3, "ends inside the image header"},
    {"FileEndsInsideTheStream",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         // The header is whole and still announces StreamLength bytes, but half of them follow.
         return ExtractOf(w, Cut(f, f.ImageOffset + 42 + f.StreamLength / 2));
     },
     3, "ends inside the compressed stream"},
    {"StreamLengthShortOfTheFinalBlock",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> bytes = f.Bytes;
         // Unlike the case before, no byte is missing from the file. The header alone claims half
         // the length, so inflation must stop there and notice that the final block has not come.
         const uint32_t shorter = f.StreamLength / 2;
         for (int i = 0; i < 4; ++i)
             bytes[f.ImageOffset + 38 + i] = static_cast<uint8_t>(shorter >> (8 * i));
         return ExtractOf(w, bytes);
     },
     3, "ends before its final block"},
    {"CorruptStream",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> bytes = f.Bytes;
         // XOR with a nonzero value changes all 64 bytes for certain, while overwriting could hit
         // equal ones. The range stays inside any stream of at least 96 bytes: 96 / 3 + 64 = 96.
         for (std::size_t i = 0; i < 64; ++i)
             bytes[f.ImageOffset + 42 + f.StreamLength / 3 + i] ^= 0x5A;
         return ExtractOf(w, bytes);
     },
     3, "damaged"},
    {"UnknownRecordType",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         // Puts a 7 where the type of the first record is expected and moves all the records up by
         // one byte.
         records.insert(records.begin(), 7);
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "record stream is malformed"},
    {"MissingMessageTable",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         const uint32_t length = U32(records.data() + 1);
         // Removes the type byte, the four length bytes and the contents, so that the label record
         // comes first. A length of 1000 takes away 1005 bytes.
         records.erase(records.begin(), records.begin() + 5 + length);
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "record stream is malformed"},
    {"MessageTableWithTooFewTexts",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         // The record's length and its texts stay as they were; the count alone no longer agrees
         // with them.
         records[5] = 65;  // the count field of record 128
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "the message table (record 128) is damaged"},
    {"MessageTableAnnouncingMoreTextsThanItHolds",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         // The count has its low byte first, so E8 03 reads as 0x03E8. The record does not grow,
         // so its texts run out long before the count does.
         records[5] = 0xE8, records[6] = 0x03;  // 1,000 texts
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "the message table (record 128) is damaged"},
    {"MessageTableCutByTheStreamEnd",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         // Leaves the 5 bytes of type and length and 295 bytes of the table, while the length
         // field still announces the full size.
         records.resize(300);
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "the message table (record 128) is damaged"},
    {"LabelRecordCutByTheStreamEnd",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         // The first part is the offset at which the label record starts. Twelve bytes more keep
         // its type and length and just 7 bytes of its contents.
         records.resize(5 + U32(records.data() + 1) + 12);
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "the label record (record 2) is damaged"},
    {"LabelHeaderAcross32K",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         const std::size_t label = 5 + U32(records.data() + 1);
         // Fills the gap with zeros so that the label record starts at 32764. Its five bytes of
         // type and length then lie at 32764 to 32768, the last one past the 32K boundary. With
         // the label at 4000, 28764 zeros go in. The label must start below 32764, or the unsigned
         // count would wrap.
         records.insert(records.begin() + static_cast<long>(label), 32768 - 4 - label, 0);
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "the label record (record 2) is damaged"},
    {"ImageOffsetInsideTheStub",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> bytes = f.Bytes;
         // The offset of the image follows the slot's 16-byte marker. Zero points at the start of
         // the file, where the stub is.
         for (int i = 0; i < 4; ++i) bytes[f.SlotOffset + 16 + i] = 0;  // ImageOffset 0
         return ExtractOf(w, bytes);
     },
     3, "lies inside the stub"},
    {"PartialLastTrack",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         // The tracks are the end of the records, so this leaves 4508 of the last track's 4608
         // bytes.
         records.resize(records.size() - 100);
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "inside a track"},
    {"TooFewTracks",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         // Takes off exactly one track of 4608 bytes, so that nothing but the count of tracks is
         // wrong.
         records.resize(records.size() - 9 * 512);
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "159 tracks"},
    // One track too many is inflated whole; 64 too many overflow the bound of
    // the whole-buffer inflation, and the stream is read piece by piece.
    {"OneTrackTooMany",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         records.resize(records.size() + 9 * 512, 0xE5);
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "more than the 160 tracks"},
    {"TracksBeyondTheWholeInflationBound",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         // 64 tracks add 294912 bytes, which makes 224 tracks. The message must be the same as for
         // one track too many, although the stream is read in another way.
         records.resize(records.size() + 64 * 9 * 512, 0xE5);
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "more than the 160 tracks"},
    {"ChangedSectorData",
     [](const TempDir&, const KovaFile& f, const TempDir& w) {
         std::vector<uint8_t> records = GoodRecords(f);
         // One bit inside the last track. Lengths and structure stay right, so the checksum is the
         // one thing that can tell.
         records[records.size() - 1000] ^= 1;
         return ExtractOf(w, WithRecords(f, records));
     },
     3, "checksum differs"},
    {"InfoGivenTwoFiles",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // out.img does not exist in the fresh folder. Exit code 1 shows that the number of
         // arguments is refused before a missing file is reported.
         return std::vector<std::string>{"info", g.Path("disk.img"), w.Path("out.img")};
     },
     1, "exactly one FILE"},
    {"NeitherSelfRestoringNorADisketteImage",
     [](const TempDir&, const KovaFile&, const TempDir& w) {
         WriteBytes(w.Path("odd.bin"), SampleBytes(1000, 3));
         return std::vector<std::string>{"info", w.Path("odd.bin")};
     },
     2,
     "odd.bin is no self-restoring file, no archive and no diskette image of a known "
     "geometry: no FAT boot sector"},
    {"WrongPassword",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // Differs from the real password in its last letter alone, so a check of just the first
         // letters would let it through.
         return std::vector<std::string>{"extract", g.Path("locked.exe"), w.Path("out.img"),
                                         "--password", "Tr4ce"};
     },
     4, "wrong password"},
    {"NoPasswordForAProtectedFile",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         return std::vector<std::string>{"extract", g.Path("locked.exe"), w.Path("out.img")};
     },
     4, "password protected"},
    {"TooLongPasswordAtBuild",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // Thirteen characters, one more than the limit.
         return std::vector<std::string>{
             "build", "-o", w.Path("out.exe"), g.Path("disk.img"), "--password", "thirteen-char"};
     },
     4, "at most 12"},
    {"PasswordWithoutCodePage850Character",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // The three bytes are the UTF-8 form of the euro sign, which code page 850 does not have.
         return std::vector<std::string>{"build",
                                         "-o",
                                         w.Path("out.exe"),
                                         g.Path("disk.img"),
                                         "--password",
                                         "\xE2\x82\xAC"
                                         "uro"};
     },
     4, "code page 850"},
    {"PasswordWhoseTableCannotBeDerived",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // A stub whose bytes lack the value 0xAB: no password can protect it.
         std::vector<uint8_t> stub(8192, 0);
         // With this marker the buffer passes as a stub, so the build gets as far as deriving the
         // table for the password.
         const uint8_t marker[16] = {'K', 'O', 'V', 'A', '.', 'S', 'L',  'O',
                                     'T', '.', '3', '.', '0', '5', 0x1a, 0xe5};
         std::copy(marker, marker + 16, stub.begin() + 100);
         // Puts the values 0 to 255 in order at 24 bytes after the slot's start, with 0 in the
         // place of 0xAB. The rest of the stub is zeros and the marker, which do not hold 0xAB
         // either.
         for (int v = 0; v < 256; ++v) stub[100 + 24 + v] = v == 0xAB ? 0 : static_cast<uint8_t>(v);
         WriteBytes(w.Path("stub"), stub);
         return std::vector<std::string>{
             "build",  "-o",           w.Path("out.exe"), g.Path("disk.img"),
             "--stub", w.Path("stub"), "--password",      "pw"};
     },
     4, "could not derive a substitution table"},
    {"StubWithoutSlot",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // All bytes are equal, so the marker of the slot cannot be found in it.
         WriteBytes(w.Path("stub"), std::vector<uint8_t>(4096, 0x90));
         return std::vector<std::string>{
             "build", "-o", w.Path("out.exe"), g.Path("disk.img"), "--stub", w.Path("stub")};
     },
     2, "is not a kova stub"},
    {"MessagesMissingAnEntry",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // The newline in front ties the match to the start of a line, so the 30 of some longer
         // number or text is not hit. With a # before it the line no longer counts as entry 30.
         return BuildWithMessages(g, w, "\n30\t", "\n#30\t");
     },
     2, "entry 30 is missing"},
    {"MessagesWithTooFewEntries",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // Entry 65 goes this time, and the message is about the number of entries instead of
         // naming a missing one.
         return BuildWithMessages(g, w, "\n65\t", "\n#65\t");
     },
     2, "65 entries"},
    {"MessagesWithAWrongFormat",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // The dump writes quotes inside a text as \", hence the backslashes in the pattern. The
         // number of conversions stays two, so counting them is not enough: %s and %n would take
         // numbers for pointers.
         return BuildWithMessages(g, w, "X\\\"%04X\\\", X\\\"%04X\\\"", "%s %n");
     },
     2, "entry 65 is used as a format"},
    {"MessagesWithAnExtraConversion",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // The second %s would have no argument to print.
         return BuildWithMessages(g, w, "KOVA: can't open %s", "KOVA: can't open %s%s");
     },
     2, "entry 44 is used as a format"},
    {"MessagesWithAHugeFieldWidth",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // Number and kind of the conversions are right here, but the width would blow one message
         // up to 200 million characters.
         return BuildWithMessages(g, w, "KOVA: can't open %s", "KOVA: can't open %200000000s");
     },
     2, "entry 44 is used as a format"},
    {"MessagesWithEntry24LongerThan14",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // Puts 100 dashes behind the opening quote, well over the 14 characters that the entry
         // may have.
         return BuildWithMessages(g, w, "24\t\"", "24\t\"" + std::string(100, '-'));
     },
     2, "entry 24"},
    {"MessagesNamingAFileAsPrinter",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // Entry 35 says where to print. Taken as it is, a path would send the printout into a
         // file.
         return BuildWithMessages(g, w, "35\t\"lpt1\"", "35\t\"/etc/passwd\"");
     },
     2, "printer device"},
    {"MessagesWithAnUnknownEscape",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // The text file gets a backslash followed by q.
         return BuildWithMessages(g, w, "33\t\"The", "33\t\"\\qThe");
     },
     2, "unknown escape"},
    {"MessagesWithoutEntryNumber",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         return BuildWithMessages(g, w, "\n33\t", "\nthirty-three\t");
     },
     2, "expected an entry number"},
    {"UnknownGeometry",
     [](const TempDir&, const KovaFile&, const TempDir& w) {
         // Both ways to a geometry fail: the zeros in sector 0 are no boot sector, and 1000000 is
         // not the size of a standard diskette.
         WriteBytes(w.Path("odd.img"), std::vector<uint8_t>(1000000, 0));
         return std::vector<std::string>{"build", "-o", w.Path("out.exe"), w.Path("odd.img")};
     },
     2,
     "odd.img is no archive and no diskette image of a known geometry: no FAT boot "
     "sector (sector 0 does not start with a jump), and 1000000 bytes is not the size of a "
     "standard diskette"},
    {"GeometryNotMatchingTheImage",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // 80 * 2 * 18 * 512 = 1474560 bytes, twice what the image holds. The option is well
         // formed, so this is exit code 2, while the malformed one below gives 1.
         return std::vector<std::string>{
             "build", "-o", w.Path("out.exe"), g.Path("disk.img"), "--geometry", "80x2x18"};
     },
     2, "but the image holds 737280"},
    {"MalformedGeometryOption",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         return std::vector<std::string>{"build",      "-o",  w.Path("out.exe"), g.Path("disk.img"),
                                         "--geometry", "80x2"};
     },
     1, "expected CxHxS"},
    {"LabelWithoutCodePage850Character",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         // The nine characters of "an arrow " put the arrow at column 10. Columns count
         // characters, and the arrow is a single one although it takes three bytes in UTF-8.
         WriteText(w.Path("label.txt"), "first line\nan arrow \xE2\x86\x92 here\n");
         return std::vector<std::string>{
             "build", "-o", w.Path("out.exe"), g.Path("disk.img"), "--label", w.Path("label.txt")};
     },
     2, "line 2, column 10: '\xE2\x86\x92' (U+2192) has no code page 850 character"},
    {"MissingDiskImage",
     [](const TempDir&, const KovaFile&, const TempDir& w) {
         return std::vector<std::string>{"build", "-o", w.Path("out.exe"), w.Path("none.img")};
     },
     2, "cannot open"},
    {"UnknownOption",
     [](const TempDir& g, const KovaFile&, const TempDir& w) {
         return std::vector<std::string>{"build", "-o", w.Path("out.exe"), g.Path("disk.img"),
                                         "--colour"};
     },
     1, "unknown option --colour"},
};

// Runs each row in a folder of its own, so that output left by one cannot be blamed on another.
// The checks are EXPECT, so one failing row does not keep the rest from running.
TEST_F(BadInput, EndsWithAClearErrorAndNoOutput) {
    for (const BadCase& c : BadCases) {
        SCOPED_TRACE(c.Name);
        TempDir work;
        const std::vector<std::string> args = c.Arguments(*dir_, openFile_, work);
        const RunResult r = RunKova(args);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        // rfind with position 0 can match only at the very start, so the error output must begin
        // with the program's name.
        EXPECT_EQ(r.Err.rfind("kova: ", 0), 0u) << r.Err;
        // Both names are checked for every row, whichever of the two its command was to write.
        EXPECT_FALSE(Exists(work.Path("out.img")));
        EXPECT_FALSE(Exists(work.Path("out.exe")));
        // Path("") is the folder itself. A leftover temporary file is known by ".partial-"
        // anywhere in its name.
        for (const auto& entry : std::filesystem::directory_iterator(work.Path("")))
            EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos)
                << "left behind: " << entry.path();
    }
}

// The label record of the open file with its last text (the empty check
// text) given as `check` and no NUL after it: the record then holds exactly
// count - 1 NULs, and the last text ends at the record's end.
std::vector<uint8_t> WithUnendedCheckText(const KovaFile& file, const std::string& check) {
    std::vector<uint8_t> records = GoodRecords(file);
    const std::size_t label = 5 + U32(records.data() + 1);
    const uint32_t length = U32(records.data() + label + 1);
    // The last byte of the label record's contents: with the record at 4000 and a length of 60
    // this is 4000 + 5 + 60 - 1 = 4064.
    const std::size_t last = label + 5 + length - 1;  // the check text's NUL
    records.erase(records.begin() + static_cast<long>(last));
    // After the erase the same offset is where the record ends, so `check` goes in there. An empty
    // one inserts nothing.
    records.insert(records.begin() + static_cast<long>(last), check.begin(), check.end());
    // One byte went and check.size() came: a length of 60 becomes 59 for "" and 61 for "XY". The
    // field must follow, or the record would end in the wrong place and the tracks after it would
    // be misread.
    const uint32_t changed = length - 1 + static_cast<uint32_t>(check.size());
    for (int i = 0; i < 4; ++i) records[label + 1 + i] = static_cast<uint8_t>(changed >> (8 * i));
    return WithRecords(file, records);
}

// A missing last NUL is no damage: kova must accept the file and end the text where the record
// ends, without reading on into the tracks.
TEST_F(BadInput, LastTextWithoutItsNulEndsAtTheRecordsEnd) {
    struct Row {
        const char* Check;
        const char* Protection;
    };
    // The check text decides what info reports: an empty one means unprotected, any other
    // protected. A NUL or a track byte taken into the text would turn the first row into "yes".
    for (const Row& row : {Row{"", "Protected:         no"}, Row{"XY", "Protected:         yes"}}) {
        SCOPED_TRACE(row.Check);
        TempDir work;
        WriteBytes(work.Path("unended.exe"), WithUnendedCheckText(openFile_, row.Check));
        const RunResult info = RunKova({"info", work.Path("unended.exe")});
        EXPECT_EQ(info.ExitCode, 0) << info.Err;
        EXPECT_NE(info.Out.find(row.Protection), std::string::npos) << info.Out;
    }
    // info alone could pass with the tracks misplaced, so the unprotected variant is also
    // extracted and compared with the diskette.
    TempDir work;
    WriteBytes(work.Path("unended.exe"), WithUnendedCheckText(openFile_, ""));
    const RunResult extract = RunKova({"extract", work.Path("unended.exe"), work.Path("out.img")});
    EXPECT_EQ(extract.ExitCode, 0) << extract.Err;
    EXPECT_EQ(ReadBytes(work.Path("out.img")), ReadBytes(dir_->Path("disk.img")));
}

// The big test starts without an output file; here there is one already, and a wrong password must
// neither empty nor replace nor remove it.
TEST_F(BadInput, FailedExtractLeavesAnExistingOutputAsItWas) {
    TempDir work;
    WriteText(work.Path("out.img"), "keep me");
    const RunResult r =
        RunKova({"extract", dir_->Path("locked.exe"), work.Path("out.img"), "--password", "wrong"});
    EXPECT_EQ(r.ExitCode, 4);
    const std::vector<uint8_t> kept = ReadBytes(work.Path("out.img"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
}

// Without a password info still describes a protected file and says that the checksum was not
// checked. A wrong password is an error all the same, so it is not treated as if none had been
// given.
TEST_F(BadInput, ProtectedFileInfoWithoutPasswordChecksNoChecksum) {
    const RunResult r = RunKova({"info", dir_->Path("locked.exe")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("Protected:         yes"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Checksum check:    not done"), std::string::npos) << r.Out;
    const RunResult wrong = RunKova({"info", dir_->Path("locked.exe"), "--password", "nope"});
    EXPECT_EQ(wrong.ExitCode, 4);
}

}  // namespace
}  // namespace kovatest
