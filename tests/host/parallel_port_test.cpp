/*
 * Checks how a printer name becomes a port number, how the number becomes a path, and how that
 * path answers a status query, an open and a print job. The environment is passed to PortFor as an
 * argument, which lets a KOVA_LPTn entry point a port at a temporary file, /dev/full or /dev/null.
 */
#include "platform/host/parallel_port.h"
#include "platform/host/printer_job.h"

#include "tests/host/env_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace host {
namespace {

TEST(ParallelPort, OnlyPrinterDeviceNamesAreAPort) {
    // Case does not matter and one trailing colon is accepted. prn stands for port 1, and the
    // numbers run from 1 to 3.
    const std::pair<const char*, std::optional<int>> rows[] = {
        {"lpt1", 1},
        {"LPT2", 2},
        {"Lpt3:", 3},
        {"prn", 1},
        {"PRN:", 1},
        {"lpt4", std::nullopt},
        {"lpt0", std::nullopt},
        {"lpt", std::nullopt},
        {"lpt1.txt", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"", std::nullopt},
        {"../lpt1", std::nullopt},
        {"lpt1::", std::nullopt},
    };
    for (auto [name, port] : rows) EXPECT_EQ(PrinterPortNumber(name), port) << name;
}

TEST(ParallelPort, PathsFromTheEnvironmentOrTheDevices) {
    const auto env = testing::EnvOf({{"KOVA_LPT2", "/tmp/printer2.txt"}});
    // Without an entry, port n is /dev/lp(n-1): 1 gives /dev/lp0 and 3 gives /dev/lp2.
    EXPECT_EQ(PortFor(1, env).path, "/dev/lp0");
    EXPECT_FALSE(PortFor(1, env).mayCreate);
    EXPECT_EQ(PortFor(2, env).path, "/tmp/printer2.txt");
    EXPECT_TRUE(PortFor(2, env).mayCreate);
    EXPECT_EQ(PortFor(3, env).path, "/dev/lp2");
}

TEST(ParallelPort, BiosStatusFromTheLpStatusRegister) {
    // The rows fit (lp ^ 0x48) & 0xF8: the acknowledge and error bits are turned over and the low
    // three dropped. So 0xD0 gives 0x98, and 0xDF gives 0x97, masked to 0x90.
    const std::pair<std::uint8_t, std::uint8_t> rows[] = {
        {0xD8, 0x90},  // not busy, ack line high, selected, no error: ready
        {0x58, 0x10},  // busy
        {0xF8, 0xB0},  // paper out
        {0xD0, 0x98},  // error line low
        {0xC8, 0x80},  // not selected
        {0x98, 0xD0},  // acknowledge pulse
        {0xDF, 0x90},  // the low bits are not status
    };
    // Without int() the byte would print as a character.
    for (auto [lp, bios] : rows) EXPECT_EQ(BiosPrinterStatus(lp), bios) << std::hex << int(lp);
}

TEST(ParallelPort, FileIsAlwaysReadyAndAppendedTo) {
    const std::string path = testing::TempPath("lpt1.txt");
    ::unlink(path.c_str());
    const PrinterPort port = PortFor(1, testing::EnvOf({{"KOVA_LPT1", path}}));
    EXPECT_EQ(PrinterStatus(port), kPrinterReady);  // not there yet: printing creates it
    for (const char* text : {"first\r\n", "second\r\n"}) {
        // Opened anew for each text, so the first text survives only if opening neither truncates
        // the file nor writes from its start.
        const int fd = OpenPrinter(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text, std::string_view(text).size()),
                  static_cast<ssize_t>(std::string_view(text).size()));
        ::close(fd);
    }
    EXPECT_EQ(PrinterStatus(port), kPrinterReady);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "first\r\nsecond\r\n");
    ::unlink(path.c_str());
}

TEST(ParallelPort, MissingDeviceIsNotReadyAndNotCreated) {
    // Also when KOVA_LPTn names it: a name under /dev is never made a file.
    for (const PrinterPort& port :
         {PrinterPort{"/dev/kova-no-such-lp", false, std::nullopt},
          PortFor(2, testing::EnvOf({{"KOVA_LPT2", "/dev/kova-no-such-lp"}}))}) {
        const std::uint8_t status = PrinterStatus(port);
        // In the status table above 0x90 is ready and 0x10 is busy; a missing device must look
        // like neither.
        EXPECT_NE(status, 0x90);
        EXPECT_NE(status, 0x10);
        EXPECT_LT(OpenPrinter(port), 0);
        // Asked after the open, and again after the job, as either could have created the file.
        EXPECT_NE(::access(port.path.c_str(), F_OK), 0);
        const OpenedPrinterJob opened = OpenPrinterJob(port, "");
        EXPECT_EQ(opened.job, nullptr);
        EXPECT_EQ(opened.error, ENOENT);
        EXPECT_NE(::access(port.path.c_str(), F_OK), 0);
    }
}

// A job tells why it failed in its answer: a full disk apart from other failures.
TEST(ParallelPort, AJobOnAFullDiskAnswersEnospc) {
    const PrinterPort port = PortFor(1, testing::EnvOf({{"KOVA_LPT1", "/dev/full"}}));
    // /dev/full opens like any device and fails only when written to, so the job exists before the
    // error shows.
    OpenedPrinterJob opened = OpenPrinterJob(port, "");
    ASSERT_NE(opened.job, nullptr) << opened.error;
    const std::uint8_t text[] = "line\r\n";
    // sizeof counts the closing NUL, so 6 bytes are sent.
    EXPECT_EQ(opened.job->Write(text, sizeof text - 1), ENOSPC);
    // The error belongs to the Write that met it; Finish does not repeat it.
    EXPECT_EQ(opened.job->Finish(), 0);
}

TEST(ParallelPort, CharacterDeviceThatIsNotAPortTakesOutput) {
    const PrinterPort port = PortFor(1, testing::EnvOf({{"KOVA_LPT1", "/dev/null"}}));
    // /dev/null has no printer status register to ask, yet must count as ready.
    EXPECT_EQ(PrinterStatus(port), kPrinterReady);
    const int fd = OpenPrinter(port);
    EXPECT_GE(fd, 0);
    ::close(fd);
}

}  // namespace
}  // namespace host
