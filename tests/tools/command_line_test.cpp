// kova's own command line: help, version and the exit codes of usage errors.
#include <gtest/gtest.h>

#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

// Runs kova once for each row of a table and checks the exit code and a piece of both output
// streams. An empty expected text is found in any output, so it does not say that the stream stays
// empty. The arguments joined by blanks name the row when a check fails.
struct CommandCase {
    std::vector<std::string> Args;
    int ExitCode;
    const char* Out;  // a part of standard output, or ""
    const char* Err;  // a part of standard error, or ""
};

TEST(CommandLine, HelpVersionAndUsageErrors) {
    // Options given in their short form are reported by their long one: "-o" without a value is
    // answered with "--output needs a value".
    const CommandCase cases[] = {
        {{"--version"}, 0, "kova 0.1.0\n", ""},
        {{"--help"}, 0, "Exit codes: 0 success", ""},
        {{"help", "extract"}, 0, "Usage: kova extract FILE OUT.img", ""},
        {{"build", "--help"}, 0, "--geometry CxHxS[xB]", ""},
        {{"info", "-h"}, 0, "--messages", ""},
        {{}, 1, "", "Usage: kova COMMAND"},
        {{"restore"}, 1, "", "kova: unknown command 'restore'"},
        {{"build", "disk.img"}, 1, "", "-o OUT is required"},
        {{"build", "-o", "x.exe"}, 1, "", "exactly one diskette image"},
        {{"build", "-o"}, 1, "", "--output needs a value"},
        {{"build", "-o", "a", "-o", "b", "disk.img"}, 1, "", "--output is given twice"},
        {{"build", "-o", "x.exe", "disk.img", "--password", "a", "--password-file", "f"},
         1,
         "",
         "not both"},
        {{"extract", "only-one"}, 1, "", "give FILE and OUT.img"},
        {{"extract", "--quiet=yes", "a", "b"}, 1, "", "--quiet takes no value"},
    };
    for (const CommandCase& c : cases) {
        std::string joined;
        // For the row without arguments the label stays empty.
        for (const std::string& a : c.Args) joined += a + " ";
        SCOPED_TRACE(joined);
        const RunResult r = RunKova(c.Args);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        EXPECT_NE(r.Out.find(c.Out), std::string::npos) << r.Out;
        EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
    }
}

}  // namespace
}  // namespace kovatest
