// Pieces of the text restorer run in-process against a test machine: the
// command line, the percent line, the diskette and password prompts,
// printing, error reports, the drive check and the set-parameter commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/console_dialogue.h"
#include "dos/conversion_file.h"
#include "dos/dos_state.h"
#include "dos/drive_access.h"
#include "dos/options.h"
#include "dos/restore_driver.h"
#include "dos/runtime.h"
#include "dos/track_writer.h"
#include "image/device_params.h"
#include "image/ports.h"
#include "image/record_parser.h"
#include "image/restore_state.h"
#include "platform/dos/packets.h"
#include "tests/dos/test_machine.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tools/selfrestoring/default_messages.h"
#include "tools/selfrestoring/record_stream.h"

namespace {

namespace fs = std::filesystem;

// A name in the scratch folder of this test binary, removed when it ends.
fs::path TempPath(const std::string& name) {
    // The folder is a function-local static, made on the first call and shared by all later ones.
    // Two tests that use the same name, as both out.img tests do, meet in the same file, so a test
    // must remove or rewrite what it relies on.
    static const kovatest::TempDir scratch;
    return scratch.Path(name);
}

// Lets RecordParser run with no drive behind it: calls that return a value get 0 and the others do
// nothing. Enough for records that only carry texts.
struct NoFrontEnd final : image::ParserFrontEnd {
    uint16_t StepTest() override { return 0; }
    uint16_t LabelRecordStart() override { return 0; }
    void LabelHandOver() override {}
    uint16_t RestoreHandOver() override { return 0; }
    uint16_t FullTrack() override { return 0; }
    void ReportReadFailure(uint16_t) override {}
};

// Fresh state, with the default message table and a label record parsed.
class RestorerTest : public ::testing::Test {
protected:
    // The restorer keeps its state in globals, so both halves are reset before anything is parsed.
    // Both text records then go through the parser in one stream, which leaves the messages and
    // the label texts ready for the test body.
    void SetUp() override {
        image::ResetRestoreState();
        dos::ResetDosState();
        NoFrontEnd none;
        // The global points at a local object, so it must be set to null again before SetUp
        // returns, or it would dangle.
        image::FrontEnd = &none;
        tools::RecordStreamWriter w;
        w.TextRecord(128, tools::DefaultMessages(), "messages");
        // The texts stand in the order label, message, references. The line feed inside the
        // message is there for the printing tests, which check how a port and a file treat it.
        w.TextRecord(2, {"LABEL", "MESSAGE\nTWO", "REFS", ""}, "label");
        image::RecordParser(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()));
        image::FrontEnd = nullptr;
    }
    // Tests write these globals directly and let some point at their own local strings, so the
    // state is reset here as well as in SetUp. Tests without this fixture then don't start from
    // leftovers either.
    void TearDown() override {
        image::ResetRestoreState();
        dos::ResetDosState();
    }
    // The sector count is derived, with 512 bytes a sector: 18 sectors, 2 heads and 80 cylinders
    // give 2880 sectors, or 1474560 bytes. The product is cut to 16 bits, so a geometry above
    // 65535 sectors would wrap.
    void UseGeometry(uint16_t sectors, uint16_t heads, uint16_t cylinders) {
        image::SectorsPerTrack = sectors;
        image::HeadCount = heads;
        image::CylinderCount = cylinders;
        image::BytesPerSector = 512;
        image::TotalSectors = static_cast<uint16_t>(sectors * heads * cylinders);
    }
};

// --- the command line ------------------------------------------------------

struct OptionRow {
    // The whole argument vector, with the program name as its first element. The fields after it
    // are the state expected once all the arguments have been read.
    std::vector<const char*> Args;
    const char* Drive;
    uint16_t Format, Quiet, Help, Label, References, Message;
    // The digit as a character, '1' to '3', and not its value; 0 means that no port was chosen.
    char Port;
    // Null means no print file was given, while an empty string means a file option without a
    // name. The test tells the two apart.
    const char* File;
};

class Options : public RestorerTest, public ::testing::WithParamInterface<OptionRow> {};

// Each row starts from freshly reset state, so a field an option doesn't touch must still hold its
// default, such as drive "a:".
TEST_P(Options, FillTheOptionState) {
    const OptionRow& row = GetParam();
    std::vector<char*> argv;
    // The parser takes the char** of main, hence the cast. The strings are literals, so writing
    // into them would be undefined behaviour. The vector has no closing null pointer either, which
    // makes the count passed along the only end mark.
    for (const char* a : row.Args) argv.push_back(const_cast<char*>(a));
    dos::ParseOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_STREQ(dos::DriveName, row.Drive);
    EXPECT_EQ(image::FormatMode, row.Format);
    EXPECT_EQ(dos::NoPercentDisplay, row.Quiet);
    EXPECT_EQ(dos::HelpRequested, row.Help);
    EXPECT_EQ(dos::PrintLabelAtStart, row.Label);
    EXPECT_EQ(dos::PrintReferencesAtStart, row.References);
    EXPECT_EQ(dos::PrintMessageAtStart, row.Message);
    EXPECT_EQ(dos::PrinterPort, row.Port);
    if (row.File) EXPECT_STREQ(dos::PrintFile, row.File);
    else EXPECT_EQ(dos::PrintFile, nullptr);
}

// The rows fix several rules. Options start with / or - in either case. The last print target
// wins: a port after a file clears the file, and a file after a port clears the port. An unknown
// letter after /PL still asks for the label but leaves the port alone. Unknown options and stray
// words are ignored. The first argument is scanned too, so "c:" in its place sets the drive.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    ::testing::Values(
        OptionRow{{"X.EXE"}, "a:", 0, 0, 0, 0, 0, 0, 0, nullptr},
        OptionRow{{"X.EXE", "b:"}, "b:", 0, 0, 0, 0, 0, 0, 0, nullptr},
        OptionRow{{"X.EXE", "/PL2", "B:", "/PR"}, "B:", 0, 0, 0, 1, 1, 0, '2', nullptr},
        OptionRow{{"X.EXE", "/PLf=LABEL.TXT", "/PM3"}, "a:", 0, 0, 0, 1, 0, 1, '3', nullptr},
        OptionRow{{"X.EXE", "/PM3", "-pmF=MSG.TXT"}, "a:", 0, 0, 0, 0, 0, 1, 0, "MSG.TXT"},
        OptionRow{{"X.EXE", "/PR1", "/PLx"}, "a:", 0, 0, 0, 1, 1, 0, '1', nullptr},
        OptionRow{{"X.EXE", "/T10", "/PX", "/P", "junk"}, "a:", 0, 0, 0, 0, 0, 0, 0, nullptr},
        OptionRow{{"X.EXE", "-f", "/q", "-?"}, "a:", 1, 1, 1, 0, 0, 0, 0, nullptr},
        OptionRow{{"X.EXE", "/h", "/PLF"}, "a:", 0, 0, 1, 1, 0, 0, 0, ""},
        OptionRow{{"c:", "X.EXE"}, "c:", 0, 0, 0, 0, 0, 0, 0, nullptr}));

// Parsing only notes the name: no file is opened, and the 12 bytes of "old contents" are still
// there afterwards. The argument strings are named locals because the noted name may point into
// them.
TEST_F(RestorerTest, ImageFileOptionTakesTheNameOnly) {
    dostest::TestMachine m;
    const fs::path out = TempPath("out.img");
    std::ofstream(out) << "old contents";
    const std::string arg = "/D=" + out.string();
    const std::string other = "-dX" + out.string();  // the character after D is skipped
    std::vector<char*> argv{const_cast<char*>("X.EXE"), const_cast<char*>(arg.c_str())};
    dos::ParseOptions(2, argv.data());
    EXPECT_EQ(dos::ConversionFile, nullptr);
    EXPECT_STREQ(dos::ConversionFileName, out.c_str());
    EXPECT_EQ(fs::file_size(out), 12u);
    // Without this reset the second parse could pass on the name left by the first.
    dos::ResetDosState();

    std::vector<char*> argv2{const_cast<char*>("X.EXE"), const_cast<char*>(other.c_str())};
    dos::ParseOptions(2, argv2.data());
    EXPECT_STREQ(dos::ConversionFileName, out.c_str());
    dos::ResetDosState();
    fs::remove(out);
}

// The image file is written beside the name given and takes it only at the
// end of a restore that succeeded.
TEST_F(RestorerTest, TheImageFileTakesItsNameOnlyAfterSuccess) {
    // Opening the file must not touch what already has the name; the new bytes gather in a partial
    // file until FinishConversionFile decides.
    dostest::TestMachine m;
    const fs::path out = TempPath("out.img");
    // The temporary files beside it.
    const auto parts = [&] {
        // Counts names that begin with the prefix: rfind with start position 0 can match only at
        // the front of the name.
        int found = 0;
        for (const auto& entry : fs::directory_iterator(out.parent_path()))
            if (entry.path().filename().string().rfind("out.img.partial-", 0) == 0) ++found;
        return found;
    };
    // The failed round comes first and must leave the old contents in place; the second must
    // replace them. The old file is written anew in each round, so neither depends on the other.
    for (const bool succeeded : {false, true}) {
        SCOPED_TRACE(succeeded);
        std::ofstream(out) << "old contents";
        dos::ConversionFileName = out.c_str();
        ASSERT_TRUE(dos::OpenConversionFile());
        // The partial file exists as soon as the open succeeds, before the first write.
        EXPECT_EQ(parts(), 1);
        EXPECT_EQ(dos::RtWrite(dos::ConversionFile, "new", 3), 3u);
        // The result repeats the argument here: false for a failed restore, even though the
        // clean-up itself worked. In both rounds the handle becomes null and the partial file is
        // gone.
        EXPECT_EQ(dos::FinishConversionFile(succeeded), succeeded);
        EXPECT_EQ(dos::ConversionFile, nullptr);
        EXPECT_EQ(parts(), 0);
        std::ifstream in(out);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  succeeded ? "new" : "old contents");
        dos::ResetDosState();
    }
    fs::remove(out);
}

// The rule looks at one position and not for an extension. "./disk.img" has its dot fourth from
// the end and stays as it is, whereas "a.b" is too short to have a fourth-last character and
// becomes "a.b.exe".
TEST(OwnFileName, ExeIsAppendedUnlessTheFourthLastCharacterIsADot) {
    const struct {
        const char* Name;
        const char* Opened;
    } rows[] = {{"DISK.EXE", "DISK.EXE"},
                {"./disk.img", "./disk.img"},
                {"disk", "disk.exe"},
                {"a.b", "a.b.exe"},
                {"", ".exe"},
                {"x.", "x..exe"}};
    for (const auto& row : rows) {
        dos::BuildOwnFileName(row.Name);
        EXPECT_STREQ(dos::OwnFileName, row.Opened) << row.Name;
    }
    // With ".exe" added, 252 characters make 256, or 257 with the closing null. A name this long
    // comes out empty instead of being cut, so no other file can be opened by a shortened name.
    const std::string tooLong(252, 'x');
    dos::BuildOwnFileName(tooLong.c_str());
    EXPECT_STREQ(dos::OwnFileName, "");
}

// --- the percent line ------------------------------------------------------

TEST_F(RestorerTest, PercentLine) {
    // The figures fit (cylinder + 1) * 100 / 80 with the fraction dropped: cylinder 77 gives 97.5,
    // shown as 097, and only the last cylinder, 79, reaches 100. The leading carriage return lets
    // each figure overwrite the one before.
    const struct {
        uint16_t Cylinder;
        const char* Shown;
    } rows[] = {{0, "\r001 percent copied"},
                {39, "\r050 percent copied"},
                {77, "\r097 percent copied"},
                {78, "\r098 percent copied"},
                {79, "\r100 percent copied"}};
    image::CylinderCount = 80;
    for (const auto& row : rows) {
        // A new machine for each row, so the screen holds the output of a single call.
        dostest::TestMachine m;
        image::CurrentCylinder = row.Cylinder;
        dos::ShowPercent();
        EXPECT_EQ(m.Screen.Err, row.Shown);
        EXPECT_EQ(m.Screen.Out, "");
    }
    dostest::TestMachine quiet;
    // With the flag set the call must write nothing at all, not even the carriage return.
    dos::NoPercentDisplay = 1;
    dos::ShowPercent();
    EXPECT_EQ(quiet.Screen.Err, "");
}

// --- the diskette prompt ---------------------------------------------------

const char* const Prompt =
    "\nInsert a diskette in drive %c: and press enter or type another letter or ESCape\n";

// Builds the expected prompt. The letter is passed in upper case because the prompt shows it that
// way even when the drive name is "a:".
std::string PromptFor(char letter) {
    char text[200];
    std::snprintf(text, sizeof text, Prompt, letter);
    return text;
}

TEST_F(RestorerTest, DiskettePromptTakesLettersEnterAndEscape) {
    {
        // The letter alone doesn't end the dialogue: b changes the drive to "B:" and brings the
        // prompt again for B, and only Enter accepts it.
        dostest::TestMachine m("b\r");
        EXPECT_EQ(dos::AskForDiskette(), dos::DisketteAnswer::GoOn);
        EXPECT_STREQ(dos::DriveName, "B:");
        EXPECT_EQ(m.Screen.Err, PromptFor('A') + PromptFor('B'));
    }
    {
        std::strcpy(dos::DriveName, "a:");
        // The length is given because the keys contain a null byte, which would otherwise end the
        // string after the 5. An extended key arrives as 0 and then its scan code, here 0x41,
        // which is read as the letter A. Two prompts in all show that the 5 caused none.
        dostest::TestMachine m(std::string("5\0\x41\r", 4));  // 5 ignored, F7 gives 'A'
        EXPECT_EQ(dos::AskForDiskette(), dos::DisketteAnswer::GoOn);
        EXPECT_EQ(m.Screen.Err, PromptFor('A') + PromptFor('A'));
        EXPECT_EQ(m.Screen.Out, "");
    }
    {
        // Escape answers Stop and also leaves a flag for later code. The notice goes to standard
        // output, while the prompt itself goes to standard error.
        dostest::TestMachine m("\x1b");
        EXPECT_EQ(dos::AskForDiskette(), dos::DisketteAnswer::Stop);
        EXPECT_EQ(dos::EscapePressed, 1);
        EXPECT_EQ(m.Screen.Out, "\nKOVA -   The operation was interrupted\n");
    }
    {
        // Once the typed keys run out, the read ends in an exception, so a dialogue that wants one
        // key too many fails its test instead of waiting for ever.
        dostest::TestMachine m("");
        EXPECT_THROW(dos::AskForDiskette(), dostest::BreakReached);
    }
}

// --- the password line -----------------------------------------------------

TEST_F(RestorerTest, PasswordLineEditsEchoesAndBeeps) {
    // Backspace on an empty line does nothing and doesn't beep; after a character it writes
    // backspace, space, backspace to wipe one star. Left arrow does the same. The two literals
    // with scan codes are split because the c or b that follows is a hex digit and would be taken
    // into the escape.
    const struct {
        std::string Keys;
        const char* Typed;
        const char* Echo;
        std::size_t Beeps;
    } rows[] = {
        {"abc\r", "abc", "***", 0},
        {"\b\bab\bc\r", "ac", "**\b \b*", 0},
        {std::string("ab\0\x4B"
                     "c\r",
                     6),
         "ac", "**\b \b*", 0},  // Left arrow
        {std::string("a\0\x3B"
                     "b\r",
                     6),
         "ab", "**", 1},                                         // F1 refused
        {"1234567890123\r", "123456789012", "************", 1},  // 13th beeps
        {"Kk 9\r", "Kk 9", "****", 0},
        {"\r", "", "", 0},
    };
    for (const auto& row : rows) {
        dostest::TestMachine m(row.Keys);
        // Room for 12 characters and the closing null, which is why the 13th key is refused with a
        // beep. The fill with Z makes a missing null show up in the string comparison.
        char buffer[13];
        std::memset(buffer, 'Z', sizeof buffer);
        dos::ReadPassword(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, row.Typed);
        EXPECT_EQ(m.Screen.Out, row.Echo);
        // The count is asserted first, so a missing or extra beep stops here; the loop below then
        // checks that each beep is the same tone.
        ASSERT_EQ(m.Tones.size(), row.Beeps);
        for (const auto& t : m.Tones) EXPECT_EQ(t, (std::pair<uint32_t, uint32_t>{224, 100}));
    }
}

// --- printing --------------------------------------------------------------

// One print: the target chosen at the printer prompt, or given as a port or a
// file on the command line, and what ends up on the screen, in the ports and
// in the file. A null expectation is not checked.
struct PrintRow {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* Name;
    const char* Keys;  // typed at the printer prompt
    char Port;         // '1' to '3' from the command line, or 0
    const char* File;  // a file from the command line: a name in the scratch folder, or a path
    bool Lpt1NotReady;
    dos::PrintKind Kind;
    int Times;
    const char* Heading;  // the screen: the heading, then the prompt when asked
    // Read only when Heading is set. Entry 41 of the message table, the printer prompt, is then
    // expected straight after the heading.
    bool Prompted;
    const char* Err;
    // An empty string demands that the port received nothing, whereas null leaves the port
    // unchecked.
    std::array<const char*, 3> Printed;  // what each port received
    const char* FileText;                // what the file holds afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PrintRow. Failures then show the row's name in place of its raw bytes.
void PrintTo(const PrintRow& row, std::ostream* out) { *out << row.Name; }

class Printing : public RestorerTest, public ::testing::WithParamInterface<PrintRow> {};

TEST_P(Printing, GoesWhereTheTargetSays) {
    const PrintRow& row = GetParam();
    dostest::TestMachine m(row.Keys);
    // A zero status byte makes the first port report that it isn't ready; the other two keep their
    // state.
    if (row.Lpt1NotReady) m.Ports.Status[0] = 0x00;
    dos::PrinterPort = row.Port;
    // Declared outside the if because PrintFile keeps pointing into it during the print calls
    // below.
    std::string file;
    if (row.File) {
        file = row.File[0] == '/' ? std::string(row.File) : TempPath(row.File).string();
        // Printing appends to the file, so text left by an earlier run would end up in the
        // comparison. Removing a path that doesn't exist is no error.
        fs::remove(file);
        dos::PrintFile = file.c_str();
    }
    for (int i = 0; i < row.Times; ++i) dos::PrintText(row.Kind);

    if (row.Heading) {
        EXPECT_EQ(m.Screen.Out,
                  row.Heading + (row.Prompted ? tools::DefaultMessages()[41] : std::string()));
    }
    if (row.Err) {
        EXPECT_EQ(m.Screen.Err, row.Err);
    }
    for (int port = 0; port < 3; ++port) {
        if (row.Printed[port]) {
            EXPECT_EQ(m.Ports.Printed[port], row.Printed[port]) << port;
        }
    }
    if (row.FileText) {
        EXPECT_EQ(kovatest::ReadText(file), row.FileText);
    }
    if (row.File && row.File[0] != '/') fs::remove(file);
}

// Each text is closed with CR LF. A file gets exactly that, so "TWO" ends in \r\n. A port turns
// every LF into CR LF, the closing one included, so the same ending arrives there as \r\r\n. At
// the prompt a digit picks the port, P prints and B skips the print; after a port that isn't
// ready, the prompt takes another choice.
INSTANTIATE_TEST_SUITE_P(Table, Printing,
                         ::testing::Values(
                             // Text mode at a port: LF becomes CR LF.
                             PrintRow{"PromptChoosesPort3",
                                      "3\nP\n",
                                      0,
                                      nullptr,
                                      false,
                                      dos::PrintMessage,
                                      1,
                                      "\nMessage printing",
                                      true,
                                      nullptr,
                                      {nullptr, nullptr, "MESSAGE\r\nTWO\r\r\n"},
                                      nullptr},
                             PrintRow{"PromptBypassed",
                                      "B\n",
                                      0,
                                      nullptr,
                                      false,
                                      dos::PrintLabel,
                                      1,
                                      nullptr,
                                      false,
                                      nullptr,
                                      {"", nullptr, nullptr},
                                      nullptr},
                             PrintRow{"PortNotReadyThenAnother",
                                      "p\n2\np\n",
                                      0,
                                      nullptr,
                                      true,
                                      dos::PrintReferences,
                                      1,
                                      nullptr,
                                      false,
                                      "\nPrinter not ready\n",
                                      {nullptr, "REFS\r\r\n", nullptr},
                                      nullptr},
                             PrintRow{"PortFromTheCommandLine",
                                      "",
                                      '2',
                                      nullptr,
                                      false,
                                      dos::PrintLabel,
                                      1,
                                      "\nLabel printing",
                                      false,
                                      nullptr,
                                      {nullptr, "LABEL\r\r\n", nullptr},
                                      nullptr},
                             // A file is appended to, its bytes unchanged.
                             PrintRow{"FileAppendedTo",
                                      "",
                                      0,
                                      "msg.txt",
                                      false,
                                      dos::PrintMessage,
                                      2,
                                      nullptr,
                                      false,
                                      nullptr,
                                      {nullptr, nullptr, nullptr},
                                      "MESSAGE\nTWO\r\nMESSAGE\nTWO\r\n"},
                             PrintRow{"FileThatCannotBeOpened",
                                      "",
                                      0,
                                      "/no-such-dir/x.txt",
                                      false,
                                      dos::PrintLabel,
                                      1,
                                      nullptr,
                                      false,
                                      "KOVA: can't open /no-such-dir/x.txt\n",
                                      {nullptr, nullptr, nullptr},
                                      nullptr}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A print queue names its output after the job's title: the three texts of a
// restore must not share one.
TEST_F(RestorerTest, EachTextIsAPrintJobWithATitleOfItsOwn) {
    dostest::TestMachine m;
    // The title is built from the last part of the program path and the kind of text, so the
    // folders must not appear in it. The array is writable because the argument vector holds plain
    // char pointers.
    char program[] = "/home/user/DISK.EXE";
    char* arguments[] = {program, nullptr};
    dos::ArgumentVector = arguments;
    dos::PrinterPort = '1';
    for (const dos::PrintKind kind : {dos::PrintLabel, dos::PrintReferences, dos::PrintMessage})
        dos::PrintText(kind);
    EXPECT_EQ(m.Ports.Titles, (std::vector<std::string>{"DISK.EXE label", "DISK.EXE references",
                                                        "DISK.EXE message"}));
}

TEST_F(RestorerTest, PortNamesFromTheImageMustBePrinterDevices) {
    // An image whose entry 36 names a file instead of a port.
    const fs::path file = TempPath("not-a-port");
    fs::remove(file);
    const std::string name = file.string();
    std::vector<std::string> texts = tools::DefaultMessages();
    // Entry 36 is the device name used for port '2'. The image supplies this table, so the name
    // could be any path.
    texts[36] = name;
    // SetUp has already parsed a stream with the default names, so the state is cleared before the
    // altered table is parsed.
    image::ResetRestoreState();
    NoFrontEnd none;
    image::FrontEnd = &none;
    tools::RecordStreamWriter w;
    w.TextRecord(128, texts, "messages");
    w.TextRecord(2, {"LABEL", "", "", ""}, "label");
    image::RecordParser(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()));
    image::FrontEnd = nullptr;

    dostest::TestMachine m;
    dos::PrinterPort = '2';
    dos::PrintText(dos::PrintLabel);
    // The name must be refused before anything is opened for writing, since opening it would
    // create the file. The user sees the same message as for a print file that can't be opened.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(m.Screen.Err, "KOVA: can't open " + name + "\n");
}

// --- error reports ---------------------------------------------------------

TEST_F(RestorerTest, ErrorReportsByCode) {
    // The site is padded to four digits, so 68 becomes 0068, while the code is printed as it is.
    // Code 31 gets "Error 0" where the others have a description, and code 0 prints nothing at
    // all.
    const struct {
        uint16_t Code, Site;
        const char* Text;
    } rows[] = {
        {21, 68,
         "\n\nKOVA -  -0068 \nThe system returns the error n\xF8 21 \"The diskette is not "
         "ready.\"\n"},
        {19, 128,
         "\n\nKOVA -  -0128 \nThe system returns the error n\xF8 19 \"Write error, diskette is "
         "write protected.\"\n"},
        {112, 12,
         "\n\nKOVA -  -0012 \nThe system returns the error n\xF8 112 \"Output volume full, "
         "aborting.\"\n"},
        {31, 74, "\n\nKOVA -  -0074 \nThe system returns the error n\xF8 31 \"Error 0\"\n"},
        {0, 82, ""},
    };
    for (const auto& row : rows) {
        dostest::TestMachine m;
        dos::ReportFailure(row.Code, row.Site);
        EXPECT_EQ(m.Screen.Out, row.Text);
    }
}

// --- the drive check and the set-parameter commands ------------------------

struct CheckRow {
    // Names both the test and its image file, so that rows don't share a file.
    const char* Name;
    std::size_t DisketteBytes;  // 0: blank
    // Added straight after the path in the drive's setting, so a flag brings its own comma, as in
    // ",empty".
    const char* Flags;
    const char* Letter;
    // 0 means the diskette fits the geometry, 2 that it is blank. 1 covers another format, a drive
    // that isn't ready and a second logical address. 991 and 992 stand for a fixed disk and an
    // unknown drive.
    uint16_t Result;
    const char* Shown;
};

class DriveCheck : public RestorerTest, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(DriveCheck, AgainstA144Image) {
    const CheckRow& row = GetParam();
    // The geometry comes to 1474560 bytes, the size used by the "same" row; 737280 is half of that
    // and must be told apart.
    UseGeometry(18, 2, 80);
    const fs::path image = TempPath(std::string("check-") + row.Name + ".img");
    fs::remove(image);
    // A blank diskette is one whose image file doesn't exist, so nothing is written for 0. The
    // others hold only zeros: between "same" and "720k" the length is all that differs.
    if (row.DisketteBytes) {
        std::vector<char> zeros(row.DisketteBytes, 0);
        std::ofstream(image, std::ios::binary).write(zeros.data(), zeros.size());
    }
    // A holds the image, B is a second letter for the same drive and C is a fixed disk. Q is left
    // unset, which makes it the invalid drive.
    dostest::TestMachine m({}, {{"KOVA_DRIVE_A", "file:" + image.string() + row.Flags},
                                {"KOVA_DRIVE_B", "alias:A"},
                                {"KOVA_DRIVE_C", "fixed"}});
    std::strcpy(dos::DriveName, row.Letter);
    EXPECT_EQ(dos::CheckTargetDrive(dos::DriveName), row.Result);
    EXPECT_EQ(m.Screen.Out, row.Shown);
    fs::remove(image);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DriveCheck,
    ::testing::Values(
        CheckRow{"same", 1474560, "", "a:", 0, ""}, CheckRow{"720k", 737280, "", "a:", 1, ""},
        CheckRow{"blank", 0, "", "a:", 2, ""},
        CheckRow{"fixed", 0, "", "c:", 991, "\nKOVA -   Will not process a not removable media\n"},
        CheckRow{"nodrive", 0, "", "q:", 992, "\nKOVA -   Invalid Drive address\n"},
        CheckRow{"alias", 1474560, "", "b:", 1,
                 "\nKOVA -   Do not use second logical address, use only primary address.\n"},
        CheckRow{"empty", 1474560, ",empty", "a:", 1,
                 "\n\nKOVA -  -0068 \nThe system returns the error n\xF8 21 \"The diskette is not "
                 "ready.\"\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The order of the set calls is read back from the media log. The three commands make five calls
// in all, and the log is compared as one sequence.
TEST_F(RestorerTest, SetDriveParamsCommandsMakeTheirSetCalls) {
    const fs::path image = TempPath("set.img");
    const fs::path log = TempPath("set.log");
    // A log left from earlier could add its lines to the sequence.
    fs::remove(log);
    std::vector<char> zeros(1474560, 0);
    std::ofstream(image, std::ios::binary).write(zeros.data(), zeros.size());
    dostest::TestMachine m(
        {}, {{"KOVA_DRIVE_A", "file:" + image.string()}, {"KOVA_MEDIA_LOG", log.string()}});
    // The first ten values are the BIOS parameter block of a 1.44 MB diskette: 512-byte sectors,
    // 224 root entries, 18 sectors a track and 2 heads. Its total of 2880 sectors equals 18 * 2 *
    // 80.
    const image::DeviceParams block =
        image::MakeDeviceParams({512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2, 0, 0, 80, 7, 6});
    EXPECT_EQ(dos::SetDriveParams(0, block), 0);
    EXPECT_EQ(image::DriveParamsChanged, 1);
    dos::SetDriveParams(1, block);
    dos::SetDriveParams(2, block);
    std::ifstream in(log);
    std::vector<std::string> ops;
    // Only the first word of each line is kept. If a line has no space, find returns npos and
    // substr takes the whole line.
    for (std::string line; std::getline(in, line);) ops.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(ops, (std::vector<std::string>{"setparams2", "setparams1", "setparams1", "setparams2",
                                             "setparams2"}));
    // The packet carries the block's BPB and a layout of 18 sectors of 512.
    EXPECT_EQ(std::memcmp(dos::DeviceParamsPacket.Bytes + dos::dpp::Bpb, block.Bytes, 25), 0);
    EXPECT_EQ(dos::DeviceParamsPacket.Bytes[dos::dpp::LayoutCount], 18);
    // Entries count from 0 and sectors from 1, so entry 17 is the last of the 18 and holds sector
    // 18.
    EXPECT_EQ(dos::ReadLayoutEntry(dos::DeviceParamsPacket, 17).SectorNumber, 18);
    EXPECT_EQ(dos::ReadLayoutEntry(dos::DeviceParamsPacket, 17).SectorSize, 512);
    fs::remove(image);
    fs::remove(log);
}

// The block is filled even when the query fails, so a caller can tell a real answer from the
// preset only by the return value.
TEST_F(RestorerTest, QueryPresetIsCopiedAfterAFailedQuery) {
    dostest::TestMachine m({}, {{"KOVA_DRIVE_A", "none"}});
    image::DeviceParams out;
    // The fill pattern shows which bytes the call wrote: a field still made of 0xAA was never
    // copied.
    std::memset(out.Bytes, 0xAA, sizeof out.Bytes);
    EXPECT_NE(dos::QueryDeviceParams(1, out), 0);
    const image::DeviceParamsFields f = image::ReadDeviceParams(out);
    EXPECT_EQ(f.Bpb.sectorsPerTrack, 36);
    EXPECT_EQ(f.Bpb.totalSectors, 1440);
    EXPECT_EQ(f.Bpb.mediaDescriptor, 0xF9);
    EXPECT_EQ(f.Cylinders, 80);
    EXPECT_EQ(f.DeviceType, 2);
    EXPECT_EQ(f.DeviceAttributes, 0);
    EXPECT_EQ(out.Bytes[25], 0xAA);  // bytes 25 to 30 are not transferred
}

}  // namespace
