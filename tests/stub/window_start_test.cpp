// The stub's side of the window program's start: the variable that hands the
// program its descriptors and constants, and the few words that say why it
// did not start.
#include <gtest/gtest.h>
#include <signal.h>

#include "stub/window_problem.h"
#include "stub/window_start.h"

namespace {

// One value goes through both directions. The text is also compared literally, so a change of
// format shows up even when both functions change together.
TEST(WindowStart, VariableRoundTripsAndRefusesWhatIsNotOurs) {
    stub::WindowStart start;
    start.ReportFd = 5;
    start.StderrFd = 6;
    start.ImageOffset = 1385472;
    start.PasswordBaseOffset = 0x400;
    // The path holds a space and a comma. It comes last in the text, so the comma in "disks,old"
    // has to stay part of it and not end a field.
    start.ProgramFile = "/home/a user/disks,old/DISK";
    const std::string text = stub::FormatWindowStart(start);
    EXPECT_EQ(text, "5,6,1385472,1024,/home/a user/disks,old/DISK");
    const auto back = stub::ParseWindowStart(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ReportFd, 5);
    EXPECT_EQ(back->StderrFd, 6);
    EXPECT_EQ(back->ImageOffset, 1385472u);
    EXPECT_EQ(back->PasswordBaseOffset, 0x400u);
    EXPECT_EQ(back->ProgramFile, "/home/a user/disks,old/DISK");

    // These lack fields, use another separator, or hold a negative, non-numeric or space-trailed
    // number; "5,6,1,2," has all four commas but an empty file name.
    for (const char* bad :
         {"", "5,6,1", "5,6,1,2", "5,6,1,2,", "5;6;1;2;F", "-1,6,1,2,F", "5,6,x,2,F", "5,6,1,2 ,F"})
        EXPECT_FALSE(stub::ParseWindowStart(bad)) << bad;
}

// Builds a wait status as Linux encodes it, with the exit code in the second byte: 3 becomes 768.
int Exited(int code) { return code << 8; }
// A death by signal sits in the low bits of the status, so SIGSEGV gives 11.
int Killed(int signal) { return signal; }

TEST(WindowStart, WhyTheProgramDidNotStart) {
    struct Row {
        // A report is expected back without its leading "failed " and its line end.
        const char* report;
        // Used when the report is empty. With two missing GLIBC versions, the expected reason
        // names just 2.34, the first listed.
        const char* errors;
        // Decides the reason once report and errors are both empty; -1 must not be decoded as an
        // exit or a signal.
        int status;
        const char* why;
    };
    const Row rows[] = {
        // The program's own report wins.
        {"failed could not connect to display :93\n", "qt.qpa.xcb: noise\n", Exited(126),
         "could not connect to display :93"},
        {"failed no dynamic loader (/lib64/ld-linux-x86-64.so.2)\n", "", Exited(127),
         "no dynamic loader (/lib64/ld-linux-x86-64.so.2)"},
        // The dynamic loader's complaints, before main.
        {"",
         "/dev/fd/3: error while loading shared libraries: libQt6Widgets.so.6: cannot open "
         "shared object file: No such file or directory\n",
         Exited(127), "libQt6Widgets.so.6 is missing"},
        {"",
         "/dev/fd/3: /lib/x86_64-linux-gnu/libc.so.6: version `GLIBC_2.34' not found (required "
         "by /dev/fd/3)\n/dev/fd/3: /lib/x86_64-linux-gnu/libc.so.6: version `GLIBC_2.32' not "
         "found (required by /dev/fd/3)\n",
         Exited(127), "libc.so.6 is older than GLIBC_2.34"},
        {"",
         "/dev/fd/3: /lib/x86_64-linux-gnu/libstdc++.so.6: version `GLIBCXX_3.4.29' not found "
         "(required by /dev/fd/3)\n",
         Exited(127), "libstdc++.so.6 is older than GLIBCXX_3.4.29"},
        {"", "/dev/fd/3: error while loading shared libraries: odd\n", Exited(127), "odd"},
        // Ended some other way.
        {"", "", Killed(SIGSEGV), "it ended by signal 11"},
        {"", "", Exited(3), "it ended with exit code 3 before its window"},
        {"", "something went wrong\n", Exited(3), "something went wrong"},
        {"", "", -1, "it did not report"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(stub::WhyWindowDidNotStart(r.report, r.errors, r.status), r.why) << r.errors;
}

}  // namespace
