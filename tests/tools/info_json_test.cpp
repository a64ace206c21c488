// kova info --json: the facts of the text report, the texts in UTF-8, the
// checksum's three outcomes.
#include <gtest/gtest.h>

#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

void ExpectHas(const std::string& json, const std::string& member) {
    EXPECT_NE(json.find(member), std::string::npos) << member << "\n" << json;
}

struct Built {
    TempDir dir;
    std::vector<uint8_t> image = SampleBytes(737280, 9);
    explicit Built(const std::vector<std::string>& options) {
        WriteBytes(dir.Path("disk.img"), image);
        WriteText(dir.Path("label.txt"), "Caf\xc3\xa9 \"DISK\"\nline two\n");
        std::vector<std::string> args = {"build",
                                         "-q",
                                         "-o",
                                         dir.Path("disk.exe"),
                                         dir.Path("disk.img"),
                                         "--label",
                                         dir.Path("label.txt")};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult r = RunKova(args);
        if (r.ExitCode != 0) ADD_FAILURE() << r.Err;
    }
};

TEST(InfoJson, HoldsTheGeometryTextsAndAMatchingChecksum) {
    Built b({});
    const RunResult r = RunKova({"info", "--json", b.dir.Path("disk.exe")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    for (const char* member :
         {"\"schema\": \"kova-info/1\"", "\"cylinders\": 80", "\"heads\": 2",
          "\"sectorsPerTrack\": 9", "\"imageBytes\": 737280", "\"tracks\": 160",
          "\"deviceType\": 2", "\"protected\": false",
          "\"geometrySource\": \"size of a standard format\"",
          "\"label\": \"Caf\xc3\xa9 \\\"DISK\\\"\\r\\nline two\"", "\"message\": null",
          "\"checked\": true", "\"matches\": true", "\"messages\": [\n    \""})
        ExpectHas(r.Out, member);
}

TEST(InfoJson, ProtectedWithoutPasswordIsNotChecked) {
    Built b({"--password", "pw"});
    const RunResult open = RunKova({"info", "--json", b.dir.Path("disk.exe")});
    ASSERT_EQ(open.ExitCode, 0) << open.Err;
    for (const char* member :
         {"\"protected\": true", "\"checked\": false", "\"computed\": null", "\"matches\": null"})
        ExpectHas(open.Out, member);
    const RunResult checked =
        RunKova({"info", "--json", b.dir.Path("disk.exe"), "--password", "pw"});
    EXPECT_EQ(checked.ExitCode, 0) << checked.Err;
    ExpectHas(checked.Out, "\"matches\": true");
}

TEST(InfoJson, StoredChecksumThatDiffersEndsWithThree) {
    Built b({});
    std::vector<uint8_t> file = ReadBytes(b.dir.Path("disk.exe"));
    const std::string report = RunKova({"info", "--json", b.dir.Path("disk.exe")}).Out;
    const std::size_t at = report.find("\"imageOffset\": ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t imageOffset = std::stoul(report.substr(at + 15));
    // The stored checksum is the header's u16 at offset 36 (after the device parameters).
    file[imageOffset + 36] ^= 0x5A;
    WriteBytes(b.dir.Path("bad.exe"), file);
    const RunResult r = RunKova({"info", "--json", b.dir.Path("bad.exe")});
    EXPECT_EQ(r.ExitCode, 3) << r.Err;
    ExpectHas(r.Out, "\"matches\": false");
}

}  // namespace
}  // namespace kovatest
