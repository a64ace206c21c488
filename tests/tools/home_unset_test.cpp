// libdsk looks the user's home folder up in the password file when HOME is
// unset; kova reads its archives all the same.
#include <gtest/gtest.h>

#include "tests/tools/archive_files.h"
#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

TEST(HomeUnset, AnArchiveIsBuiltAndRestoredAllTheSame) {
    // The tool reads the password file itself only where libdsk is linked into
    // it; the sanitizer builds take the shared libdsk, whose lookup goes to the
    // C library's name service, which the archive jail does not allow.
    if (!KOVA_TOOL_IS_STATIC) GTEST_SKIP() << "kova is not linked statically in this build";
    TempDir dir;
    const Layout layout{40, 2, 9};
    const std::vector<uint8_t> raw = SampleBytes(40 * 2 * 9 * 512, 360);
    ASSERT_EQ(WriteWithLibdsk(raw, layout, "tele", dir.Path("disk.td0")), "");
    const RunResult built =
        RunProgram("/usr/bin/env", {"-u", "HOME", KOVA_BINARY, "build", "-q", "--stub", KOVA_STUB,
                                    "-o", dir.Path("disk.exe"), dir.Path("disk.td0")});
    ASSERT_EQ(built.ExitCode, 0) << built.Err;
    ASSERT_EQ(RunKova({"extract", "-q", dir.Path("disk.exe"), dir.Path("back.img")}).ExitCode, 0);
    EXPECT_EQ(ReadBytes(dir.Path("back.img")), raw);
}

}  // namespace
}  // namespace kovatest
