// kova convert through every format it writes: libdsk's own dsktrans reads
// each output back to the raw diskette, and kova convert brings each back to
// a raw image identical byte for byte; a format that cannot hold the diskette
// is refused with nothing written, and nothing is left in $TMPDIR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/fat_image.h"
#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

struct WrittenFormat {
    const char* Name;    // kova's --format
    const char* Driver;  // dsktrans -itype
    // The largest of the test diskettes (in kilobytes) the format holds.
    int LargestKilobytes = 2880;
};

const WrittenFormat Formats[] = {
    {"raw", "raw"},           {"imd", "imd"},         {"dsk", "dsk", 1440}, {"edsk", "edsk"},
    {"teledisk", "tele"},     {"copyqm", "copyqm"},   {"ldbs", "ldbs"},     {"cfi", "cfi"},
    {"apridisk", "apridisk"}, {"qrst", "qrst", 1440},
};

void PrintTo(const WrittenFormat& f, std::ostream* out) { *out << f.Name; }

// The folder's names, to show that a run left nothing in it.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// kova with TMPDIR pointing at `tmp`.
RunResult RunKovaWithTmpdir(const std::string& tmp, std::vector<std::string> args) {
    args.insert(args.begin(), {"TMPDIR=" + tmp, KOVA_BINARY});
    return RunProgram("/usr/bin/env", args);
}

class ConvertFormat : public testing::TestWithParam<std::tuple<int, WrittenFormat>> {};

TEST_P(ConvertFormat, ReadsBackWithDsktransAndConvertsBackByteForByte) {
    const auto& [kilobytes, format] = GetParam();
    const std::string dsktrans = FindTool("dsktrans");
    if (dsktrans.empty()) GTEST_SKIP() << "dsktrans (libdsk-utils) is not installed";
    TempDir dir;
    const std::string raw = dir.Path("disk.img");
    const std::string why =
        MakeFatImage(raw, kilobytes, Formatter::MkfsFat,
                     {{"DATA.BIN", SampleBytes(kilobytes * 1024 / 3, kilobytes)}}, dir.Path(""));
    if (!why.empty()) GTEST_SKIP() << why;
    std::filesystem::create_directory(dir.Path("tmp"));
    std::filesystem::create_directory(dir.Path("out"));
    const std::string converted = dir.Path("out/copy." + std::string(format.Name));

    const RunResult made =
        RunKovaWithTmpdir(dir.Path("tmp"), {"convert", raw, converted, "--format", format.Name});
    EXPECT_TRUE(Names(dir.Path("tmp")).empty());
    if (kilobytes > format.LargestKilobytes) {
        EXPECT_EQ(made.ExitCode, 2);
        EXPECT_NE(made.Err.find("cannot go into " + converted + ": "), std::string::npos)
            << made.Err;
        EXPECT_EQ(made.Err.find('\n'), made.Err.size() - 1) << made.Err;
        EXPECT_TRUE(Names(dir.Path("out")).empty());
        return;
    }
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    EXPECT_NE(made.Out.find("kova: wrote " + converted), std::string::npos) << made.Out;
    EXPECT_EQ(Names(dir.Path("out")), std::vector<std::string>{"copy." + std::string(format.Name)});
    const std::vector<uint8_t> original = ReadBytes(raw);

    const RunResult read = RunProgram(
        dsktrans, {"-itype", format.Driver, "-otype", "raw", converted, dir.Path("dsktrans.img")});
    ASSERT_EQ(read.ExitCode, 0) << read.Err;
    EXPECT_TRUE(ReadBytes(dir.Path("dsktrans.img")) == original);

    // Back to raw by the output's suffix, the format known by the content.
    const RunResult back =
        RunKovaWithTmpdir(dir.Path("tmp"), {"convert", "-q", converted, dir.Path("back.img")});
    ASSERT_EQ(back.ExitCode, 0) << back.Err;
    EXPECT_EQ(back.Out, "");
    EXPECT_TRUE(ReadBytes(dir.Path("back.img")) == original);
    EXPECT_TRUE(Names(dir.Path("tmp")).empty());
}

INSTANTIATE_TEST_SUITE_P(Diskettes, ConvertFormat,
                         testing::Combine(testing::Values(360, 720, 1440, 2880),
                                          testing::ValuesIn(Formats)),
                         [](const testing::TestParamInfo<std::tuple<int, WrittenFormat>>& p) {
                             return std::to_string(std::get<0>(p.param)) + "K_" +
                                    std::get<1>(p.param).Name;
                         });

// A self-restoring file converts as the image it carries, a protected one
// with its password; standard input and output work as for the other
// commands; a raw image of no standard size needs its --geometry.
TEST(ConvertSources, SelfRestoringFilesAndStandardStreams) {
    TempDir dir;
    const std::string raw = dir.Path("disk.img");
    const std::string why = MakeFatImage(raw, 720, Formatter::MkfsFat,
                                         {{"DATA.BIN", SampleBytes(200000, 7)}}, dir.Path(""));
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(RunKova({"build", "-q", "-o", dir.Path("a.exe"), raw, "--password", "kova"}).ExitCode,
              0);

    const RunResult unasked = RunKova({"convert", dir.Path("a.exe"), dir.Path("x.td0")});
    EXPECT_EQ(unasked.ExitCode, 4) << unasked.Err;
    EXPECT_FALSE(Exists(dir.Path("x.td0")));

    ASSERT_EQ(RunKova({"convert", "-q", dir.Path("a.exe"), dir.Path("x.td0"), "--password", "kova"})
                  .ExitCode,
              0);
    RunOptions streams;
    streams.InputPath = dir.Path("x.td0");
    const int out = ::open(dir.Path("piped.img").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    streams.OutputFd = out;
    const RunResult piped = RunKova({"convert", "-", "-", "--format", "raw"}, streams);
    ::close(out);
    ASSERT_EQ(piped.ExitCode, 0) << piped.Err;
    EXPECT_TRUE(ReadBytes(dir.Path("piped.img")) == ReadBytes(raw));

    // A raw image of no standard size, with its geometry given.
    const std::vector<uint8_t> odd = SampleBytes(3 * 2 * 11 * 512, 3);
    WriteBytes(dir.Path("odd.img"), odd);
    const RunResult unknown = RunKova({"convert", dir.Path("odd.img"), dir.Path("odd.imd")});
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_NE(unknown.Err.find("--geometry"), std::string::npos) << unknown.Err;
    ASSERT_EQ(
        RunKova({"convert", "-q", dir.Path("odd.img"), dir.Path("odd.imd"), "--geometry", "3x2x11"})
            .ExitCode,
        0);
    ASSERT_EQ(RunKova({"convert", "-q", dir.Path("odd.imd"), dir.Path("back.img")}).ExitCode, 0);
    EXPECT_TRUE(ReadBytes(dir.Path("back.img")) == odd);
}

// Command lines that name no format, or one no table knows: one line, exit
// code 1, no output.
TEST(ConvertRefusals, UnknownOrMissingFormats) {
    TempDir dir;
    const std::string raw = dir.Path("disk.img");
    const std::string why = MakeFatImage(raw, 360, Formatter::MkfsFat, {}, dir.Path(""));
    if (!why.empty()) GTEST_SKIP() << why;
    struct Case {
        std::vector<std::string> Args;
        std::string Says;
    };
    const Case cases[] = {
        {{raw, dir.Path("x.hfe")}, "the name " + dir.Path("x.hfe") + " says no format"},
        {{raw, dir.Path("x.img"), "--format", "hfe"}, "--format hfe: expected one of raw, imd,"},
        {{raw}, "give IN and OUT"},
        {{raw, dir.Path("x.img"), "--geometry", "80x2"}, "--geometry wants CxHxS or CxHxSxB"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const RunResult r = RunKova(args);
        EXPECT_EQ(r.ExitCode, 1) << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
    }
    EXPECT_FALSE(Exists(dir.Path("x.hfe")));
    EXPECT_FALSE(Exists(dir.Path("x.img")));
}

}  // namespace
}  // namespace kovatest
