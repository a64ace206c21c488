// Printing through a real cupsd of the test's own: the cups-pdf queue's PDF holds the text,
// converted from code page 850; a queue that refuses jobs or does not exist is a printer that
// is not ready; and a whole restore prints its label through KOVA_LPT1=cups:QUEUE.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/parallel_port.h"
#include "platform/host/printer_job.h"
#include "platform/os2/doscalls.h"
#include "tests/host/cups_server.h"
#include "tests/support/files.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace kovatest {
namespace {

class Cups : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new CupsServer;
        why_ = server_->Start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!why_.empty()) GTEST_SKIP() << why_;
        server_->MarkOutput();
    }
    static host::PrinterPort Port(const std::string& value) {
        return host::PortFor(1, [value](const std::string& name) -> std::optional<std::string> {
            if (name == "KOVA_LPT1") return value;
            return std::nullopt;
        });
    }

    // Marks this process's prints: other runs on the machine print into the same folder.
    static std::string Token() { return std::to_string(getpid()); }

    static CupsServer* server_;
    static std::string why_;
};
CupsServer* Cups::server_ = nullptr;
std::string Cups::why_;

TEST_F(Cups, PrintsTheTextConvertedFromCodePage850) {
    const host::PrinterPort port = Port(std::string("cups:") + CupsServer::kPdfQueue);
    ASSERT_TRUE(port.cupsQueue);
    EXPECT_EQ(host::PrinterStatus(port), host::kPrinterReady);
    auto [job, error] = host::OpenPrinterJob(port, "kova test");
    ASSERT_TRUE(job) << std::strerror(error) << "\n" << server_->Log();
    // 0x82 is e acute and 0x9C the pound sign in code page 850.
    const std::string text = "KOVA CUPS TEST " + Token() + "\r\nCaf\x82 costs \x9c" + "12\r\n";
    EXPECT_EQ(job->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
    EXPECT_EQ(job->Finish(), 0);
    const std::string pdf = server_->PdfWith("KOVA CUPS TEST " + Token(), 60);
    ASSERT_FALSE(pdf.empty()) << server_->Log();
    EXPECT_NE(pdf.find("Caf\xc3\xa9 costs \xc2\xa3"
                       "12"),
              std::string::npos)
        << pdf;
}

TEST_F(Cups, AQueueThatTakesNoJobIsAPrinterThatIsNotReady) {
    for (const std::string& queue :
         {std::string(CupsServer::kRefusingQueue), std::string("no-such-queue")}) {
        const host::PrinterPort port = Port("cups:" + queue);
        EXPECT_EQ(host::PrinterStatus(port), host::kPrinterIoError | host::kPrinterTimeout)
            << queue;
        const host::OpenedPrinterJob opened = host::OpenPrinterJob(port, "kova test");
        EXPECT_FALSE(opened.job) << queue;
        EXPECT_EQ(opened.error, ENXIO) << queue;
    }
}

// The window restorer prints to the port its profile names; that may be a CUPS queue.
TEST_F(Cups, TheOs2LayerOpensACupsQueueByName) {
    HFILE h = 0;
    USHORT action = 0;
    const std::string name = std::string("cups:") + CupsServer::kPdfQueue;
    ASSERT_EQ(DosOpen(name.c_str(), &h, &action, 0, FILE_ARCHIVED, 0x0012, 0x0092, 0), NO_ERROR);
    const std::string text = "PROFILE PRINTER " + Token() + "\r\n";
    USHORT written = 0;
    EXPECT_EQ(DosWrite(h, text.data(), static_cast<USHORT>(text.size()), &written), NO_ERROR);
    EXPECT_EQ(written, text.size());
    EXPECT_EQ(DosClose(h), NO_ERROR);
    EXPECT_FALSE(server_->PdfWith("PROFILE PRINTER " + Token(), 60).empty()) << server_->Log();

    const std::string refusing = std::string("cups:") + CupsServer::kRefusingQueue;
    EXPECT_EQ(DosOpen(refusing.c_str(), &h, &action, 0, FILE_ARCHIVED, 0x0012, 0x0092, 0),
              ERROR_OPEN_FAILED);
}

TEST_F(Cups, WithoutAParallelPortTheDefaultDestinationPrints) {
    if (access("/dev/lp0", F_OK) == 0) GTEST_SKIP() << "/dev/lp0 exists on this machine";
    const auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_FALSE(host::PortFor(1, none).cupsQueue) << "no default destination is set yet";
    const kovatest::ProcessResult set =
        kovatest::RunProcess({"lpadmin", "-h", server_->Socket(), "-d", CupsServer::kPdfQueue}, {},
                             std::nullopt, std::chrono::seconds(30));
    ASSERT_EQ(set.ExitCode, 0) << set.Err;
    const host::PrinterPort port = host::PortFor(1, none);
    ASSERT_TRUE(port.cupsQueue);
    EXPECT_EQ(*port.cupsQueue, "");
    auto [job, error] = host::OpenPrinterJob(port, "kova test");
    ASSERT_TRUE(job) << std::strerror(error);
    const std::string text = "DEFAULT DESTINATION " + Token() + "\r\n";
    EXPECT_EQ(job->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
    EXPECT_EQ(job->Finish(), 0);
    EXPECT_FALSE(server_->PdfWith("DEFAULT DESTINATION " + Token(), 60).empty()) << server_->Log();
}

TEST_F(Cups, TheTextRestorerPrintsItsLabelThroughCups) {
    TempDir dir;
    WriteText(dir.Path("disk.img"), std::string(1474560, '\xF6'));
    WriteText(dir.Path("label.txt"), "LABEL THROUGH CUPS " + Token() + "\nsecond line\n");
    const ProcessResult build =
        RunProcess({KOVA_BINARY, "build", "-q", "-o", dir.Path("disk.exe"), dir.Path("disk.img"),
                    "--label", dir.Path("label.txt"), "--stub", KOVA_STUB},
                   {}, std::nullopt, std::chrono::seconds(60));
    ASSERT_EQ(build.ExitCode, 0) << build.Err;
    const ProcessResult run =
        RunProcess({"./disk.exe", "/PL1"},
                   {.Set = {{"KOVA_SYSTEM", "dos"},
                            {"KOVA_DRIVE_A", "file:a.img"},
                            {"KOVA_TONES", "off"},
                            {"KOVA_LPT1", std::string("cups:") + CupsServer::kPdfQueue},
                            {"CUPS_SERVER", server_->Socket()}}},
                   "\r", std::chrono::seconds(60), {.Directory = dir.Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const std::string pdf = server_->PdfWith("LABEL THROUGH CUPS " + Token(), 60);
    ASSERT_FALSE(pdf.empty()) << server_->Log();
    EXPECT_NE(pdf.find("second line"), std::string::npos) << pdf;
}

// Each text a restore prints is a job with a title of its own: on a queue that names its
// output after the title, the three jobs of /PL1 /PR1 /PM1 give three PDFs, from either
// restorer. The file's name carries this process's number, as other runs on the machine print
// into the same folder.
TEST_F(Cups, EachTextARestorePrintsIsAPdfOfItsOwn) {
    TempDir dir;
    WriteText(dir.Path("disk.img"), std::string(1474560, '\xF6'));
    const std::string label = "TITLED LABEL " + Token(),
                      references = "TITLED REFERENCES " + Token(),
                      message = "TITLED MESSAGE " + Token();
    WriteText(dir.Path("label.txt"), label + "\n");
    WriteText(dir.Path("refs.txt"), references + "\n");
    WriteText(dir.Path("message.txt"), message + "\n");
    const std::string file = "titled-" + Token() + ".exe";
    const ProcessResult build =
        RunProcess({KOVA_BINARY, "build", "-q", "-o", dir.Path(file), dir.Path("disk.img"),
                    "--label", dir.Path("label.txt"), "--references", dir.Path("refs.txt"),
                    "--message", dir.Path("message.txt"), "--stub", KOVA_STUB},
                   {}, std::nullopt, std::chrono::seconds(60));
    ASSERT_EQ(build.ExitCode, 0) << build.Err;
    // The window restorer restores at once (/Q onto the drive given) and quits a second later.
    for (const std::string system : {"dos", "os2"}) {
        SCOPED_TRACE(system);
        server_->MarkOutput();
        std::remove(dir.Path("a.img").c_str());
        const ProcessResult run =
            RunProcess({"./" + file, "a:", "/Q", "/T1", "/PL1", "/PR1", "/PM1"},
                       {.Set = {{"KOVA_SYSTEM", system},
                                {"QT_QPA_PLATFORM", "offscreen"},
                                {"KOVA_DRIVE_A", "file:a.img"},
                                {"KOVA_TONES", "off"},
                                {"KOVA_LPT1", std::string("cups:") + CupsServer::kTitledPdfQueue},
                                {"CUPS_SERVER", server_->Socket()}}},
                       "\r", std::chrono::seconds(60), {.Directory = dir.Path()});
        EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        // The queue prints its jobs one after another: the others follow the first within seconds.
        EXPECT_FALSE(server_->PdfWith(message, 60).empty()) << server_->Log();
        EXPECT_FALSE(server_->PdfWith(label, 10).empty()) << server_->Log();
        EXPECT_FALSE(server_->PdfWith(references, 10).empty()) << server_->Log();
    }
}

}  // namespace
}  // namespace kovatest
