// Whole restores by the window restorer, in a child process each, driven
// through its dialog with posted commands and real clicks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>

#include "platform/os2/win/gui_thread.h"
#include "platform/os2/win/pm_qt.h"
#include "platform/os2/win/pmwin.h"
#include "pm/main_dialog.h"
#include "pm/resources.h"
#include "pm/state/restorer_state.h"
#include "tests/image/damaged_files.h"
#include "tests/image/record_stream_edit.h"
#include "tests/os2restore/image_files.h"
#include "tests/os2restore/restore_child.h"
#include "tests/support/fat_image.h"
#include "tests/support/outcome_rows.h"
#include "tests/support/run_process.h"
#include "tests/support/wait_until.h"

namespace os2test {
namespace {

using namespace std::chrono_literals;

constexpr unsigned short Ok = 1, Cancel = 2, PrintLabel = 104, Quit = 105, PrintReferences = 110,
                         PrintMessages = 111, DriveLabel = 112, DriveList = 113,
                         PasswordPrompt = 114, PasswordField = 115;
constexpr unsigned short ConfirmDialog = 4099, FileNameDialog = 4097, Yes = 6, FileNameField = 4098,
                         ProblemBox = 4103;

const char* const Success = "The operation completed with no error.";
const char* const Interrupted = "The operation was interrupted";
const char* const WriteError = "Write error, be sure the diskette is not write protected";
const char* const WriteProtected = "Write error, diskette is write protected.";
const char* const NotReady = "The diskette is not ready.";
const std::vector<std::string> Outcomes{Success, Interrupted, WriteError, WriteProtected, NotReady};

int IndexOf(const std::vector<std::string>& items, const std::string& text) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The end of a media log whose drive was handed back: its parameters, the lock, the handle.
bool EndsWithThePutBack(const std::vector<std::string>& log) {
    const std::vector<std::string> putBack{"setparams1 A: - - 0", "setparams0 A: - - 0",
                                           "unlock A: - - 0", "close A: - - 0"};
    return log.size() >= putBack.size() &&
           std::equal(putBack.begin(), putBack.end(), log.end() - putBack.size());
}

class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        image_ = BuildImage(dir_, "plain");
        ASSERT_TRUE(image_.Built) << image_.Output;
        diskette_ = dir_.Path("a.img");
        tones_ = dir_.Path("tones.txt");
    }

    // A setup for drive A: as a blank virtual diskette, with the tones
    // written down; `drive` adds flags to A:'s entry.
    ChildSetup Setup(std::vector<std::string> arguments, const std::string& flags = "") {
        ChildSetup setup;
        setup.Arguments = {image_.Path};
        setup.Arguments.insert(setup.Arguments.end(), arguments.begin(), arguments.end());
        setup.Environment = {{"KOVA_DRIVE_A", "file:" + diskette_ + flags},
                             {"KOVA_DRIVE_B", "none"},
                             {"KOVA_TONES", tones_},
                             {"KOVA_PROFILE", dir_.Path("no-profile.ini")}};
        for (char letter = 'C'; letter <= 'Z'; ++letter)
            setup.Environment[std::string("KOVA_DRIVE_") + letter] = "none";
        return setup;
    }

    std::vector<std::string> Tones() { return Lines(ReadText(tones_)); }

    // Waits for the state a test looks at next, never for a time: the bar and
    // the tones follow the outcome line, a print ends a while after its
    // request, the drive list's choice lands in DriveName on the window thread.
    void WaitForTones(std::size_t count) {
        kovatest::WaitUntil(10s, [&] { return Tones().size() >= count; });
    }
    static void WaitForText(const std::string& path, const std::string& text) {
        kovatest::WaitUntil(10s, [&] { return ReadText(path) == text; });
    }
    // Once OK has started the restore: until the worker has drawn its last
    // bar, sounded its tones and handed the drive back.
    static void WaitForRestoreEnd() {
        kovatest::WaitUntil(10s, [] { return os2::RestoreRunning == 0; });
    }
    static char ChosenDrive() {
        const MRESULT letter = pmwin::CallOnWindowThread(
            []() -> MRESULT { return MRFROMLONG(os2::DriveName[0] & ~0x20); });
        return static_cast<char>(LONGFROMMR(letter));
    }

    TempDir dir_;
    BuiltImage image_;
    std::string diskette_;
    std::string tones_;
};

TEST_F(RestoreTest, RestoresTheDisketteWithTheBarAfterEveryTrack) {
    ChildSetup setup = Setup({});
    const std::string screenshot = dir_.Path("full.png");
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.Note("password visible", driver.Visible(PasswordField) ? "1" : "0");
        driver.Note("drives",
                    driver.ListItems(DriveList).empty() ? "" : driver.ListItems(DriveList)[0]);
        driver.Note("cancel enabled before OK", driver.Enabled(Cancel) ? "1" : "0");
        for (unsigned short id : driver.SystemMenuIds())
            driver.Note("system menu", std::to_string(id));
        driver.Click(Ok);
        driver.WaitForLog(Outcomes);
        driver.Note("screenshot", driver.Grab(screenshot) ? "1" : "0");
        // The bar's last value reaches the window thread after the outcome's line.
        kovatest::WaitUntil(std::chrono::seconds(5),
                            [&] { return driver.ProgressValue() == "100 %"; });
        driver.Note("read aloud", driver.ProgressValue());
        driver.Note("quit enabled", driver.Enabled(Quit) ? "1" : "0");
        driver.Note("cancel enabled", driver.Enabled(Cancel) ? "1" : "0");
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, 0);

    const auto& log = run.Notes.at("log");
    const int label = IndexOf(log, "Label text : ====");
    ASSERT_GE(label, 0);
    EXPECT_EQ(log[label + 1], "Kova test diskette");
    EXPECT_EQ(log[label + 2], "Second label line");
    const int message = IndexOf(log, "Message to user text : ===");
    ASSERT_GT(message, label);
    EXPECT_EQ(log[message + 1], "Handle with care");
    const int references = IndexOf(log, "Technical data text : ===");
    ASSERT_GT(references, message);
    EXPECT_EQ(log[references + 1], "Technical data: none");
    const int size = IndexOf(log, "Image for a 1474560 bytes diskette");
    EXPECT_GT(size, references);
    EXPECT_GT(IndexOf(log, "Working... This may take some time"), size);
    EXPECT_LT(IndexOf(log, "This file is password protected"), 0);

    const int checksum = IndexOf(log, "Expected/Actual CheckSum are:");
    ASSERT_GE(checksum, 0);
    const std::string& line = log[checksum];
    EXPECT_EQ(line.rfind("KOVA -   Expected/Actual CheckSum are:  X\"", 0), 0u) << line;
    // Both values the same: X"hhhh", X"hhhh".
    ASSERT_GE(line.size(), 18u);
    EXPECT_EQ(line.substr(line.size() - 16, 6), line.substr(line.size() - 7, 6)) << line;
    EXPECT_EQ(log.back(), Success);
    EXPECT_EQ(IndexOf(log, Success), checksum + 1);

    EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
    EXPECT_EQ(Tones(), (std::vector<std::string>{"100 100", "200 100"}));

    EXPECT_EQ(run.Notes.at("password visible")[0], "0");
    EXPECT_EQ(run.Notes.at("drives")[0], "A:");
    EXPECT_EQ(run.Notes.at("cancel enabled before OK")[0], "0");
    // Move, Close, Restore and Task manager are all the system menu keeps.
    std::vector<std::string> menu =
        run.Notes.count("system menu") ? run.Notes.at("system menu") : std::vector<std::string>{};
    std::sort(menu.begin(), menu.end());
    for (const auto& id : menu)
        EXPECT_TRUE(id == "32769" || id == "32772" || id == "32776" || id == "32785") << id;
    EXPECT_FALSE(menu.empty());
    EXPECT_EQ(run.Notes.at("quit enabled")[0], "1");
    EXPECT_EQ(run.Notes.at("cancel enabled")[0], "0");
    EXPECT_EQ(run.Notes.at("read aloud")[0], "100 %");

    // The worker's bar after every one of the 160 tracks: 0, 0, 0, 1, 1, 2, ... 79.
    std::vector<std::string> expected;
    for (int track = 1; track <= 160; ++track) {
        const int cylinder = track / 2;  // CurrentCylinder after the track
        expected.push_back(std::to_string(cylinder > 1 ? cylinder - 1 : 0) + " 79 W");
    }
    EXPECT_EQ(run.Bars, expected);
    ASSERT_GE(run.Bars.size(), 4u);
    EXPECT_EQ(run.Bars[2], "0 79 W");
    EXPECT_EQ(run.Bars[3], "1 79 W");

    ASSERT_EQ(run.Notes.at("screenshot")[0], "1");
    QImage picture(QString::fromStdString(screenshot));
    ASSERT_FALSE(picture.isNull());
    // Along the trough's middle row, the bar is green from its left end to
    // its right end.
    int greenLeft = -1, greenRight = -1, row = -1;
    for (int y = picture.height() - 1; y >= 0 && row < 0; --y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 100 && c.blue() < 100) {
                row = y;
                break;
            }
        }
    ASSERT_GE(row, 0) << "no green bar in the picture";
    for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, row);
        if (c.green() > 150 && c.red() < 100 && c.blue() < 100) {
            if (greenLeft < 0) greenLeft = x;
            greenRight = x;
        }
    }
    EXPECT_LT(greenLeft, picture.width() / 20);
    EXPECT_GT(greenRight, picture.width() * 19 / 20);
}

// Quitting by itself needs /Q, a drive letter, a delay above 0 and a restore
// without error.
struct QuitRow {
    std::vector<std::string> Arguments;
    std::string Flags;  // of drive A:
    bool QuitsByItself;
    int ExitCode;
};

void PrintTo(const QuitRow& row, std::ostream* out) {
    for (const auto& argument : row.Arguments) *out << argument << " ";
    *out << "drive" << (row.Flags.empty() ? "" : row.Flags);
}

class QuitTest : public RestoreTest, public ::testing::WithParamInterface<QuitRow> {};

TEST_P(QuitTest, QuitsByItselfOnlyAfterSuccessWithDriveAndQ) {
    const QuitRow& row = GetParam();
    ChildSetup setup = Setup(row.Arguments, row.Flags);
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog(Outcomes);
        driver.Note("ok visible", driver.Visible(Ok) ? "1" : "0");
        // Well beyond the one-second delay the rows ask for: a row that quits
        // ends the wait as soon as the window is gone.
        kovatest::WaitUntil(2500ms, [&] { return !driver.DialogExists(); });
        driver.Note("open after delay", driver.DialogExists() ? "1" : "0");
        if (driver.DialogExists()) driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, row.ExitCode);
    EXPECT_EQ(run.Notes.at("open after delay")[0], row.QuitsByItself ? "0" : "1");
    // With /Q and no password the OK button is hidden and the restore starts by itself.
    EXPECT_EQ(run.Notes.at("ok visible")[0], "0");
}

INSTANTIATE_TEST_SUITE_P(Rows, QuitTest,
                         ::testing::Values(QuitRow{{"a:", "/Q", "/T1"}, "", true, 0},
                                           QuitRow{{"a:", "/Q", "/T0"}, "", false, 0},
                                           QuitRow{{"/Q", "/T1"}, "", false, 0},
                                           QuitRow{{"a:", "/Q", "/T-1"}, "", false, 0},
                                           QuitRow{{"a:", "/Q", "/T1"}, ",ro", false, 19}));

// Failures of the drive, each with its message, the red half bar and the
// falling tones.
struct FailureRow {
    std::string Flags;
    std::string Message;
    int ExitCode;
    std::string Faults = "";  // the drive's faults file, when not empty
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << "drive" << row.Flags << " " << row.Faults;
}

class DriveFailureTest : public RestoreTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(DriveFailureTest, ReportsTheFailure) {
    const FailureRow& row = GetParam();
    std::string flags = row.Flags;
    if (!row.Faults.empty()) {
        WriteText(dir_.Path("faults.txt"), row.Faults + "\n");
        flags += ",faults=" + dir_.Path("faults.txt");
    }
    ChildSetup setup = Setup({"a:", "/Q"}, flags);
    setup.Script = [&](Driver& driver) {
        std::vector<std::string> awaited = Outcomes;
        awaited.push_back(row.Message);
        driver.WaitForLog(awaited);
        // The bar and the tones follow the line; a Quit before the worker has
        // ended would be a Cancel, and change the exit code.
        WaitForTones(2);
        WaitForRestoreEnd();
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, row.ExitCode);
    const auto& log = run.Notes.at("log");
    EXPECT_EQ(log.back(), row.Message);
    EXPECT_EQ(std::count(log.begin(), log.end(), row.Message), 1);
    EXPECT_LT(IndexOf(log, "Expected/Actual CheckSum"), 0);
    // An open the drive refuses shows its code, never a handle's error.
    if (row.Faults.starts_with("open") && row.ExitCode != 5) {
        EXPECT_GE(IndexOf(log, "Open drive error =" + std::to_string(row.ExitCode)), 0);
    }
    EXPECT_LT(IndexOf(log, "=6"), 0);
    ASSERT_FALSE(run.Bars.empty());
    EXPECT_EQ(run.Bars.back(), "50 100 E");
    EXPECT_EQ(Tones(), (std::vector<std::string>{"100 100", "50 300"}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DriveFailureTest,
    ::testing::Values(FailureRow{",ro", WriteProtected, 19}, FailureRow{",empty", NotReady, 21},
                      // An open refused for lack of permission says what to do, once.
                      FailureRow{"",
                                 "KOVA: no permission to write drive A:; join the floppy group "
                                 "(the disk group for a USB floppy drive) and log in again",
                                 5, "open code=5"},
                      // A refusal on a track or a format ends with the diskette's line.
                      FailureRow{"", WriteError, 5, "write code=5"},
                      FailureRow{"", WriteError, 5, "format code=5"},
                      FailureRow{"", WriteProtected, 19, "open code=19"},
                      FailureRow{"", WriteError, 27, "open code=27"},
                      FailureRow{"", WriteError, 30, "open code=30"},
                      FailureRow{"", WriteError, 31, "open code=31"},
                      // A drive that cannot format the image's format: after the image's
                      // write-error text, the words kova write uses.
                      FailureRow{"", "KOVA: A: not supported by this drive", 50,
                                 "format code=50"}));

// The rightmost red pixel of the topmost row that has one, or -1: the error bar's end.
int RedBarRight(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        int right = -1;
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100) right = x;
        }
        if (right >= 0) return right;
    }
    return -1;
}

// A failure at once with /Q may come before the dialog's first paint, as on a display
// that exposes the window late: the red half bar is still there when the window shows.
TEST_F(RestoreTest, AnImmediateFailureKeepsItsRedBarThroughTheFirstPaint) {
    const std::string screenshot = dir_.Path("failed.png");
    ChildSetup setup = Setup({"a:", "/Q"}, ",ro");
    std::atomic<bool> failed{false};
    setup.OnBar = [&](unsigned, unsigned, char kind) {
        if (kind == 'E') failed = true;
    };
    setup.Script = [&](Driver& driver) {
        // The window is not painted until the worker has drawn its red bar.
        const HWND dialog = os2::DialogWindow;
        pmwin::PostTask([dialog] { pmwin::WidgetOf(dialog)->setUpdatesEnabled(false); });
        kovatest::WaitUntil(std::chrono::seconds(10), [&] { return failed.load(); });
        // The worker sounds its tones once the red bar is drawn.
        WaitForTones(2);
        pmwin::PostTask([dialog] { pmwin::WidgetOf(dialog)->setUpdatesEnabled(true); });
        driver.WaitForLog({WriteProtected});
        driver.Note("screenshot", driver.Grab(screenshot) ? "1" : "0");
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, 19);
    ASSERT_EQ(run.Notes.at("screenshot")[0], "1");
    const QImage picture(QString::fromStdString(screenshot));
    ASSERT_FALSE(picture.isNull());
    const int right = RedBarRight(picture);
    EXPECT_GT(right, picture.width() * 2 / 5) << "no red half bar in the picture";
    EXPECT_LT(right, picture.width() * 3 / 5);
}

// The outcome rule, over the shared table of faults (tests/support/outcome_rows.h).
using kovatest::OutcomeRow;
using kovatest::OutcomeRows;

class OutcomeTest : public RestoreTest, public ::testing::WithParamInterface<OutcomeRow> {};

TEST_P(OutcomeTest, FollowsTheOutcomeRule) {
    const OutcomeRow& row = GetParam();
    if (row.Operation == "format") WriteBytes(diskette_, {});
    else WriteBytes(diskette_, std::vector<uint8_t>(1474560, 0xF6));
    const std::string faults = dir_.Path("faults.txt");
    WriteText(faults, kovatest::FaultRule(row));
    ChildSetup setup = Setup({"a:", "/Q", "/T1"}, ",faults=" + faults);
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog(Outcomes);
        driver.Notes["log"] = driver.LogItems();
        // After success the window closes by itself one second later; after a
        // failure it stays, and this wait runs out.
        kovatest::WaitUntil(3s, [&] { return !driver.DialogExists(); });
        driver.Note("quit by itself", driver.DialogExists() ? "0" : "1");
        if (driver.DialogExists()) driver.PostCommand(Quit);
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    const auto& log = run.Notes.at("log");
    const auto count = [&](const std::string& text) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& item) {
            return item.find(text) != std::string::npos;
        });
    };
    if (row.GivenUp) {
        EXPECT_EQ(run.ExitCode, row.Code);
        EXPECT_NE(ReadBytes(diskette_), image_.Diskette);
        EXPECT_EQ(Tones(), (std::vector<std::string>{"100 100", "50 300"}));
        EXPECT_EQ(count(Success), 0);
        EXPECT_EQ(count(WriteError), 1);
        EXPECT_EQ(log.back(), WriteError);
        EXPECT_EQ(run.Notes.at("quit by itself")[0], "0");
    } else {
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
        EXPECT_EQ(Tones(), (std::vector<std::string>{"100 100", "200 100"}));
        EXPECT_EQ(count(WriteError), 0);
        EXPECT_EQ(count("Error formatting the output diskette"), 0);
        EXPECT_EQ(log.back(), Success);
        EXPECT_EQ(run.Notes.at("quit by itself")[0], "1");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OutcomeTest, ::testing::ValuesIn(OutcomeRows()));

// The log scrolls sideways as far as its widest line reaches, after lines of
// every length have come in.
TEST_F(RestoreTest, TheLogScrollsSidewaysToItsWidestLine) {
    ChildSetup setup = Setup({"a:", "/Q", "/T0"});
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog(Outcomes);
        // A label line longer than the box, as a user's texts may have.
        const std::string longLine(300, 'W');
        WinSendDlgItemMsg(os2::DialogWindow, 101, LM_INSERTITEM,
                          MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(longLine.c_str()));
        WinSendDlgItemMsg(os2::DialogWindow, 101, LM_INSERTITEM,
                          MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP("short"));
        // The list box sets its scroll range once it has laid the new lines out.
        kovatest::WaitUntil(10s, [&] {
            const auto [reach, widest] = driver.LogWidths();
            return reach >= widest;
        });
        const auto [reach, widest] = driver.LogWidths();
        driver.Note("log reach", std::to_string(reach));
        driver.Note("widest line", std::to_string(widest));
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_GE(std::stoi(run.Notes.at("log reach")[0]), std::stoi(run.Notes.at("widest line")[0]));
}

// Damaged files onto a formatted diskette holding other files: the restorer's
// own line in the log, the failure tones and the damaged image's exit code,
// and the diskette as it was, its drive never written, formatted or set.
class DamageTest : public RestoreTest,
                   public ::testing::WithParamInterface<testimage::DamageCase> {};

TEST_P(DamageTest, LeavesTheDisketteAsItWas) {
    const testimage::DamageCase& row = GetParam();
    const std::string letter = "Another diskette's letter.\r\n";
    const std::string unmade =
        kovatest::MakeFatImage(diskette_, 1440, kovatest::Formatter::Mformat,
                               {{"LETTER.TXT", std::vector<uint8_t>(letter.begin(), letter.end())},
                                {"TABLE.DAT", std::vector<uint8_t>(70000, 'o')}},
                               dir_.Path(""));
    ASSERT_EQ(unmade, "");
    const std::vector<uint8_t> other = ReadBytes(diskette_);
    unsigned imageOffset = 0, baseOffset = 0;
    ASSERT_TRUE(ReadSlot(image_.Path, imageOffset, baseOffset));
    const auto bytes = ReadBytes(image_.Path);
    WriteText(image_.Path, row.Damage(std::string(bytes.begin(), bytes.end()), imageOffset));

    ChildSetup setup = Setup({"a:", "/Q"});
    const std::string mediaLog = dir_.Path("media.log");
    setup.Environment["KOVA_MEDIA_LOG"] = mediaLog;
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"KOVA: the"});
        // The same line in a box of its own, which OK closes.
        driver.Note("box", driver.ClickIn(ProblemBox, Ok, 5000) ? "1" : "0");
        WaitForTones(2);
        WaitForRestoreEnd();
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, row.Exit);
    const auto& items = run.Notes.at("log");
    EXPECT_EQ(items.back(), std::string("KOVA: ") + row.Line);
    EXPECT_LT(IndexOf(items, WriteError), 0);
    EXPECT_LT(IndexOf(items, "Error formatting"), 0);
    EXPECT_EQ(run.Notes.at("box")[0], "1");
    EXPECT_EQ(Tones(), (std::vector<std::string>{"100 100", "50 300"}));
    EXPECT_EQ(ReadBytes(diskette_), other);
    const std::string log = ReadText(mediaLog);
    for (const char* call : {"write ", "format ", "setparams"})
        EXPECT_EQ(log.find(call), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Table, DamageTest, ::testing::ValuesIn(testimage::DamageCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// A damaged file says what is wrong in the program's own words, in the log
// and on standard error, with the failure tones and the red bar.
TEST_F(RestoreTest, ADamagedFileSaysWhatIsWrong) {
    const BuiltImage locked = BuildImage(dir_, "locked", "Secret7");
    ASSERT_TRUE(locked.Built) << locked.Output;
    unsigned imageOffset = 0, baseOffset = 0;
    ASSERT_TRUE(ReadSlot(image_.Path, imageOffset, baseOffset));
    const auto text = [](const std::string& path) {
        const auto bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    std::string tooLong = testimage::RecordsOf(text(locked.Path), imageOffset);
    tooLong[testimage::LabelTextAt(tooLong, 3)] = 13;
    const struct {
        std::string File;
        int ExitCode;
        std::string Line;
    } rows[] = {{text(image_.Path).substr(0, imageOffset + 42 + 300), 38,
                 "KOVA: the file ends inside the compressed image"},
                {testimage::WithRecords(text(locked.Path), imageOffset, tooLong), 13,
                 "KOVA: the image's password check is damaged: no password can open it"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Line);
        WriteText(image_.Path, row.File);
        std::remove(tones_.c_str());
        ChildSetup setup = Setup({"a:", "/Q"});
        setup.Script = [&](Driver& driver) {
            driver.WaitForLog({"KOVA: the"});
            driver.Note("password visible", driver.Visible(PasswordField) ? "1" : "0");
            // The same line in a box of its own, which OK closes.
            driver.Note("box", driver.ClickIn(ProblemBox, Ok, 5000) ? "1" : "0");
            // The bar and the tones follow the line.
            WaitForTones(2);
            WaitForRestoreEnd();
            driver.Finish();
        };
        const ChildRun run = RunRestorerInChild(setup);
        ASSERT_FALSE(run.TimedOut);
        EXPECT_EQ(run.ExitCode, row.ExitCode);
        EXPECT_EQ(run.Notes.at("log").back(), row.Line);
        EXPECT_LT(IndexOf(run.Notes.at("log"), WriteError), 0);
        EXPECT_EQ(run.Notes.at("password visible")[0], "0");
        EXPECT_EQ(run.Notes.at("box")[0], "1");
        ASSERT_FALSE(run.Bars.empty());
        EXPECT_EQ(run.Bars.back(), "50 100 E");
        EXPECT_EQ(Tones(), (std::vector<std::string>{"100 100", "50 300"}));
    }
}

// The title bar's Close and Alt+F4 quit as Quit does while nothing is being written:
// before OK, with the drive untouched, and after the end.
TEST_F(RestoreTest, CloseAndAltF4QuitWhileNothingIsWritten) {
    struct Row {
        bool AfterTheEnd;
        bool AltF4;
    };
    for (const Row row : {Row{false, false}, Row{false, true}, Row{true, false}, Row{true, true}}) {
        SCOPED_TRACE(std::string(row.AltF4 ? "Alt+F4" : "Close") +
                     (row.AfterTheEnd ? " after the end" : " before OK"));
        std::remove(diskette_.c_str());
        ChildSetup setup = Setup({});
        setup.Script = [&](Driver& driver) {
            driver.WaitForLog({"bytes diskette"});
            if (row.AfterTheEnd) {
                driver.Click(Ok);
                driver.WaitForLog(Outcomes);
            }
            if (row.AltF4) driver.PressAltF4();
            else driver.CloseWindow();
            const bool quit = kovatest::WaitUntil(std::chrono::seconds(5),
                                                  [&] { return !driver.DialogExists(); });
            driver.Note("quit", quit ? "1" : "0");
            if (!quit) driver.Finish();
        };
        const ChildRun run = RunRestorerInChild(setup);
        ASSERT_FALSE(run.TimedOut);
        EXPECT_EQ(run.Notes.at("quit")[0], "1");
        EXPECT_EQ(run.ExitCode, 0);
        if (row.AfterTheEnd) EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
        else EXPECT_FALSE(std::filesystem::exists(diskette_)) << "the drive was touched";
    }
}

// Closed while writing, the window asks the question of Cancel. Yes: the writing stops,
// the drive gets its parameters back, and the window quits itself. No: the restore goes on.
TEST_F(RestoreTest, AWindowClosedWhileWritingAsksFirst) {
    struct Row {
        bool AltF4;
        unsigned short Answer;
    };
    constexpr unsigned short No = 7;
    for (const Row row : {Row{false, Yes}, Row{true, Yes}, Row{false, No}}) {
        SCOPED_TRACE(std::string(row.AltF4 ? "Alt+F4" : "Close") +
                     (row.Answer == Yes ? ", yes" : ", no"));
        WriteBytes(diskette_, {});
        ChildSetup setup = Setup({});
        const std::string mediaLog = dir_.Path("media.log"), lastLine = dir_.Path("last-line.txt");
        std::remove(mediaLog.c_str());
        std::remove(lastLine.c_str());
        setup.Environment["KOVA_MEDIA_LOG"] = mediaLog;
        std::atomic<bool> closed{false}, answered{false};
        std::atomic<Driver*> driving{nullptr};
        // At the tenth cylinder the worker waits until the question is answered.
        setup.OnBar = [&](unsigned current, unsigned, char kind) {
            if (kind == 'E') {
                // The red bar follows the outcome's line; the window quits soon after.
                const USHORT count = SHORT1FROMMR(WinSendDlgItemMsg(
                    os2::DialogWindow, 101, LM_QUERYITEMCOUNT, MPVOID(), MPVOID()));
                char text[256] = {};
                WinSendDlgItemMsg(os2::DialogWindow, 101, LM_QUERYITEMTEXT,
                                  MPFROM2SHORT(static_cast<USHORT>(count - 1), sizeof text),
                                  MPFROMP(text));
                WriteText(lastLine, text);
            }
            if (kind != 'W' || current != 10 || closed.exchange(true) || !driving) return;
            if (row.AltF4) driving.load()->PressAltF4();
            else driving.load()->CloseWindow();
            kovatest::WaitUntil(std::chrono::seconds(10), [&] { return answered.load(); });
        };
        setup.Script = [&](Driver& driver) {
            driving = &driver;
            driver.WaitForLog({"bytes diskette"});
            driver.Click(Ok);
            driver.Note("asked", driver.ClickIn(ConfirmDialog, row.Answer) ? "1" : "0");
            // A Yes reaches the dialog once its question has closed: only then
            // may the worker go on, or it finishes the diskette first.
            if (row.Answer == Yes)
                kovatest::WaitUntil(std::chrono::seconds(10),
                                    [] { return os2::CancelRequested != 0; });
            answered = true;
            if (row.Answer == Yes) return;  // the window must quit by itself
            driver.WaitForLog(Outcomes);
            driver.Note("open after the end", driver.DialogExists() ? "1" : "0");
            driver.Finish();
        };
        setup.TimeoutSeconds = 30;
        const ChildRun run = RunRestorerInChild(setup);
        ASSERT_FALSE(run.TimedOut);
        EXPECT_EQ(run.Notes.at("asked")[0], "1");
        if (row.Answer == Yes) {
            EXPECT_EQ(run.ExitCode, 1);
            EXPECT_EQ(ReadText(lastLine), Interrupted);
            ASSERT_FALSE(run.Bars.empty());
            EXPECT_EQ(run.Bars.back(), "50 100 E");
            EXPECT_LT(run.Bars.size(), 40u);
            EXPECT_NE(ReadBytes(diskette_), image_.Diskette);
            EXPECT_TRUE(EndsWithThePutBack(Lines(ReadText(mediaLog)))) << ReadText(mediaLog);
        } else {
            EXPECT_EQ(run.ExitCode, 0);
            EXPECT_EQ(run.Notes.at("log").back(), Success);
            EXPECT_EQ(run.Notes.at("open after the end")[0], "1");
            EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
        }
    }
}

// Quit pressed right after a confirmed Cancel, while the worker is still on
// its track: the window waits until the drive is put back, as after Close.
TEST_F(RestoreTest, QuitRightAfterAConfirmedCancelPutsTheDriveBackFirst) {
    ChildSetup setup = Setup({"a:"});
    const std::string mediaLog = dir_.Path("media.log");
    setup.Environment["KOVA_MEDIA_LOG"] = mediaLog;
    std::atomic<bool> stopped{false};
    // At the tenth cylinder the worker waits until the user has cancelled and quit.
    setup.OnBar = [&](unsigned current, unsigned, char kind) {
        if (kind != 'W' || current != 10 || stopped.exchange(true)) return;
        WinPostMsg(os2::DialogWindow, WM_COMMAND, MPFROMSHORT(Cancel), MPVOID());
        kovatest::WaitUntil(std::chrono::seconds(10), [] { return os2::CancelRequested != 0; });
        WinPostMsg(os2::DialogWindow, WM_COMMAND, MPFROMSHORT(Quit), MPVOID());
        kovatest::WaitUntil(std::chrono::seconds(10), [] { return os2::CloseRequested != 0; });
    };
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.Click(Ok);
        driver.Note("confirm answered", driver.ClickIn(ConfirmDialog, Yes) ? "1" : "0");
    };
    setup.TimeoutSeconds = 30;
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Notes.at("confirm answered")[0], "1");
    EXPECT_EQ(run.ExitCode & 1, 1);
    ASSERT_FALSE(run.Bars.empty());
    EXPECT_EQ(run.Bars.back(), "50 100 E");
    const std::vector<std::string> log = Lines(ReadText(mediaLog));
    EXPECT_TRUE(EndsWithThePutBack(log)) << ReadText(mediaLog);
}

// A stop from outside (what the window program does at a stop signal) while the
// question of Cancel is open: the question ends unanswered, the drive is put back,
// and the restorer ends with the code asked for.
TEST_F(RestoreTest, AStopFromOutsideWhileAQuestionIsOpenPutsTheDriveBackAndEnds) {
    ChildSetup setup = Setup({"a:"});
    const std::string mediaLog = dir_.Path("media.log");
    setup.Environment["KOVA_MEDIA_LOG"] = mediaLog;
    std::atomic<bool> asked{false};
    // At the tenth cylinder the worker asks to stop and waits for the stop.
    setup.OnBar = [&](unsigned current, unsigned, char kind) {
        if (kind != 'W' || current != 10 || asked.exchange(true)) return;
        WinPostMsg(os2::DialogWindow, WM_COMMAND, MPFROMSHORT(Cancel), MPVOID());
        kovatest::WaitUntil(std::chrono::seconds(10), [] { return os2::CloseRequested != 0; });
    };
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.Click(Ok);
        if (kovatest::WaitUntil(std::chrono::seconds(10),
                                [&] { return driver.DialogOpen(ConfirmDialog); }))
            os2::QuitFromOutside(143);
    };
    setup.TimeoutSeconds = 30;
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, 143);
    EXPECT_TRUE(EndsWithThePutBack(Lines(ReadText(mediaLog)))) << ReadText(mediaLog);
}

// A stop signal to the self-restoring file (which passes it on) or to its window program
// during a restore: the writing stops, the drive is put back, and the file ends with the
// code a shell gives the signal. The media log is a pipe of one page that the test reads:
// the restorer can run no further ahead of the test than that page, so the signal comes
// while the drive is open (whether the last tracks are written before the window takes the
// stop depends on its thread).
TEST_F(RestoreTest, AStopSignalDuringARestorePutsTheDriveBackFirst) {
    struct Row {
        int Signal;
        bool ToWindowProgram;
    };
    const Row rows[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false},
                        {SIGTERM, true},  {SIGINT, true},  {SIGHUP, true}};
    const std::string fifo = dir_.Path("media.fifo");
    std::vector<std::string> variables{
        "QT_QPA_PLATFORM=offscreen", "KOVA_SYSTEM=os2", "KOVA_DRIVE_A=file:" + diskette_,
        "KOVA_DRIVE_B=none",         "KOVA_TONES=off",  "KOVA_MEDIA_LOG=" + fifo};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("KOVA_", 0) != 0 && std::string(*e).rfind("QT_", 0) != 0)
            variables.push_back(*e);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = image_.Path, drive = "a:", quick = "/Q", stay = "/T0";
    char* const argv[] = {program.data(), drive.data(), quick.data(), stay.data(), nullptr};

    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(strsignal(row.Signal)) +
                     (row.ToWindowProgram ? " to the window program" : " to the file"));
        WriteBytes(diskette_, {});
        std::remove(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int log = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(log, 0);
        fcntl(log, F_SETPIPE_SZ, 4096);
        const pid_t file = fork();
        if (file == 0) {
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        ASSERT_GT(file, 0);

        // Read up to the first track written, signal, then read the rest.
        std::string text;
        bool sent = false, ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            if (!sent && text.find("write A: 0 0 0\n") != std::string::npos) {
                const std::string children = ReadText("/proc/" + std::to_string(file) + "/task/" +
                                                      std::to_string(file) + "/children");
                const pid_t target = row.ToWindowProgram ? std::atoi(children.c_str()) : file;
                ASSERT_GT(target, 0);
                ASSERT_EQ(kill(target, row.Signal), 0);
                sent = true;
            }
            pollfd ready{log, POLLIN, 0};
            poll(&ready, 1, 100);
            char buffer[256];
            const ssize_t got = read(log, buffer, sizeof buffer);
            if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
            // The end of the pipe, once the restorer has opened it and closed it again.
            ended = got == 0 && !text.empty();
        }
        close(log);
        int status = 0;
        const bool exited = kovatest::WaitUntil(
            std::chrono::seconds(30), [&] { return waitpid(file, &status, WNOHANG) == file; });
        if (!exited) {
            kill(file, SIGKILL);
            waitpid(file, &status, 0);
        }
        ASSERT_TRUE(sent) << text;
        ASSERT_TRUE(exited) << text;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + row.Signal) << status;
        EXPECT_TRUE(EndsWithThePutBack(Lines(text))) << text;
    }
}

TEST_F(RestoreTest, CancelBeforeOkDoesNothingAndConfirmedCancelStopsTheWriting) {
    ChildSetup setup = Setup({});
    const std::string screenshot = dir_.Path("cancelled.png"),
                      repainted = dir_.Path("repainted.png");
    std::atomic<bool> cancelAsked{false};
    // At the tenth cylinder the worker waits until the user has confirmed.
    setup.OnBar = [&](unsigned current, unsigned, char kind) {
        if (kind != 'W' || current != 10 || cancelAsked.exchange(true)) return;
        WinPostMsg(os2::DialogWindow, WM_COMMAND, MPFROMSHORT(Cancel), MPVOID());
        kovatest::WaitUntil(10s, [] { return os2::CancelRequested != 0; });
    };
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.PostCommand(Cancel);
        driver.Click(Cancel);
        // Before OK no question may open: give a wrong one the time to show.
        kovatest::WaitUntil(500ms, [&] { return driver.DialogOpen(ConfirmDialog); });
        driver.Note("confirm before OK", driver.DialogOpen(ConfirmDialog) ? "1" : "0");
        driver.Click(Ok);
        driver.Note("confirm answered", driver.ClickIn(ConfirmDialog, Yes) ? "1" : "0");
        driver.WaitForLog(Outcomes);
        // The red bar is drawn after the line, and the worker ends after it.
        WaitForRestoreEnd();
        driver.Note("quit enabled", driver.Enabled(Quit) ? "1" : "0");
        driver.Note("screenshot", driver.Grab(screenshot) ? "1" : "0");
        // A repaint draws the bar again in green at the current cylinder; the
        // grab paints what is marked invalid first.
        WinInvalidateRect(os2::DialogWindow, nullptr, FALSE);
        driver.Note("repainted", driver.Grab(repainted) ? "1" : "0");
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Notes.at("confirm before OK")[0], "0");
    EXPECT_EQ(run.Notes.at("confirm answered")[0], "1");
    EXPECT_EQ(run.ExitCode & 1, 1);
    const auto& log = run.Notes.at("log");
    EXPECT_EQ(log.back(), Interrupted);
    EXPECT_LT(IndexOf(log, "Expected/Actual CheckSum"), 0);
    EXPECT_EQ(run.Notes.at("quit enabled")[0], "1");
    ASSERT_FALSE(run.Bars.empty());
    EXPECT_EQ(run.Bars.back(), "50 100 E");
    EXPECT_EQ(Tones(), (std::vector<std::string>{"100 100", "50 300"}));
    // The restore stopped after the track being written: far fewer than 160.
    EXPECT_LT(run.Bars.size(), 40u);

    QImage picture(QString::fromStdString(screenshot));
    ASSERT_FALSE(picture.isNull());
    int redRow = -1, redRight = -1;
    for (int y = 0; y < picture.height() && redRow < 0; ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100) {
                redRow = y;
                break;
            }
        }
    ASSERT_GE(redRow, 0) << "no red bar in the picture";
    for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, redRow);
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100) redRight = x;
    }
    // Half the span.
    EXPECT_GT(redRight, picture.width() * 2 / 5);
    EXPECT_LT(redRight, picture.width() * 3 / 5);

    ASSERT_EQ(run.Notes.at("repainted")[0], "1");
    QImage after(QString::fromStdString(repainted));
    ASSERT_FALSE(after.isNull());
    int greenRight = -1;
    for (int x = 0; x < after.width(); ++x) {
        const QColor red = after.pixelColor(x, redRow);
        EXPECT_FALSE(red.red() > 150 && red.green() < 100 && red.blue() < 100)
            << "red left at " << x;
        if (red.green() > 150 && red.red() < 100 && red.blue() < 100) greenRight = x;
    }
    // Stopped near the tenth of 79 cylinders: a short green bar.
    EXPECT_GT(greenRight, 0);
    EXPECT_LT(greenRight, after.width() / 4);
}

// Enter presses OK wherever the focus is in the main dialog, also in the log and the drive
// list; a double click in them starts nothing.
TEST_F(RestoreTest, EnterPressesOkWhereverTheFocusIs) {
    struct Row {
        unsigned short Control;
        bool DoubleClick;
    };
    for (const Row row :
         {Row{101, false}, Row{DriveList, false}, Row{101, true}, Row{DriveList, true}}) {
        SCOPED_TRACE(std::to_string(row.Control) + (row.DoubleClick ? " double click" : " Enter"));
        std::remove(diskette_.c_str());
        ChildSetup setup = Setup({});
        setup.Script = [&](Driver& driver) {
            driver.WaitForLog({"bytes diskette"});
            if (row.DoubleClick) driver.DoubleClickListItem(row.Control, 0);
            else driver.PressEnterOn(row.Control);
            driver.Note("started", driver.WaitForLog({"Working..."}, row.DoubleClick ? 1500 : 10000)
                                       ? "1"
                                       : "0");
            driver.WaitForLog(Outcomes, row.DoubleClick ? 10 : 20000);
            driver.Finish();
        };
        const ChildRun run = RunRestorerInChild(setup);
        ASSERT_FALSE(run.TimedOut);
        EXPECT_EQ(run.Notes.at("started")[0], row.DoubleClick ? "0" : "1");
        std::string logText;
        for (const auto& item : run.Notes.at("log")) logText += item + "\n";
        EXPECT_EQ(run.ExitCode, 0) << logText;
        if (row.DoubleClick) EXPECT_FALSE(std::filesystem::exists(diskette_));
        else EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
    }
}

// On a screen smaller than the dialog (800x600 at scale 2) the window fits the screen and
// scrolls: OK, Cancel and Quit each come into view with the focus, and work.
TEST_F(RestoreTest, ADialogLargerThanTheScreenScrollsToEveryButton) {
    ChildSetup setup = Setup({});
    setup.Environment["QT_SCALE_FACTOR"] = "2";
    std::atomic<bool> cancelled{false};
    // At the tenth cylinder the worker waits until the user has cancelled.
    setup.OnBar = [&](unsigned current, unsigned, char kind) {
        if (kind == 'W' && current == 10)
            kovatest::WaitUntil(std::chrono::seconds(10), [&] { return cancelled.load(); });
    };
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        const auto reach = [&](unsigned short button, const std::string& name) {
            driver.FocusOn(button);
            driver.Note(name, driver.FullyOnScreen(button) ? "1" : "0");
            driver.Click(button);
        };
        reach(Ok, "ok");
        kovatest::WaitUntil(std::chrono::seconds(10), [&] { return driver.Enabled(Cancel); });
        reach(Cancel, "cancel");
        driver.Note("confirmed", driver.ClickIn(ConfirmDialog, Yes) ? "1" : "0");
        // The answer reaches the dialog once its question has closed: only then
        // may the worker go on, or it finishes the diskette first.
        kovatest::WaitUntil(std::chrono::seconds(10), [] { return os2::CancelRequested != 0; });
        cancelled = true;
        driver.WaitForLog(Outcomes);
        driver.Notes["log"] = driver.LogItems();
        reach(Quit, "quit");
    };
    setup.TimeoutSeconds = 30;
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut) << "Quit did not end the restorer";
    for (const char* button : {"ok", "cancel", "quit"})
        EXPECT_EQ(run.Notes.at(button)[0], "1") << button << " is not on the screen";
    EXPECT_EQ(run.Notes.at("confirmed")[0], "1");
    EXPECT_EQ(run.Notes.at("log").back(), Interrupted) << ::testing::PrintToString(run.Bars);
    EXPECT_EQ(run.ExitCode & 1, 1);
}

TEST_F(RestoreTest, TracksMinimizingAndRestoring) {
    ChildSetup setup = Setup({});
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        SWP position{};
        position.fs = SWP_MINIMIZE;
        WinSendMsg(os2::DialogWindow, WM_MINMAXFRAME, MPFROMP(&position), MPVOID());
        driver.Note("minimized", std::to_string(os2::DialogMinimized));
        position.fs = SWP_RESTORE;
        WinSendMsg(os2::DialogWindow, WM_MINMAXFRAME, MPFROMP(&position), MPVOID());
        driver.Note("restored", std::to_string(os2::DialogMinimized));
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Notes.at("minimized")[0], "1");
    EXPECT_EQ(run.Notes.at("restored")[0], "0");
}

TEST_F(RestoreTest, EnterInTheStopQuestionAnswersNoAndTheRestoreGoesOn) {
    ChildSetup setup = Setup({});
    std::atomic<bool> asked{false}, answered{false};
    setup.OnBar = [&](unsigned current, unsigned, char kind) {
        if (kind != 'W' || current != 10 || asked.exchange(true)) return;
        WinPostMsg(os2::DialogWindow, WM_COMMAND, MPFROMSHORT(Cancel), MPVOID());
        kovatest::WaitUntil(10s, [&] { return answered.load(); });
    };
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.Click(Ok);
        driver.Note("closed by enter", driver.PressEnterIn(ConfirmDialog) ? "1" : "0");
        answered = true;
        driver.WaitForLog(Outcomes);
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Notes.at("closed by enter")[0], "1");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Notes.at("log").back(), Success);
    EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
}

class PasswordTest : public RestoreTest {
protected:
    void SetUp() override {
        RestoreTest::SetUp();
        image_ = BuildImage(dir_, "protected", "Secret7");
        ASSERT_TRUE(image_.Built) << image_.Output;
    }
};

TEST_F(PasswordTest, AWrongPasswordIsRefusedAndTheRightOneInLowerCaseRestores) {
    ChildSetup setup = Setup({"a:", "/Q", "/T1"});
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"This file is password protected"});
        driver.Note("field visible",
                    driver.Visible(PasswordField) && driver.Visible(PasswordPrompt) ? "1" : "0");
        driver.Note("ok visible", driver.Visible(Ok) ? "1" : "0");
        // With /Q and a password nothing starts until OK: give a wrong start
        // the time to show.
        kovatest::WaitUntil(800ms, [&] { return driver.LogContains("Working..."); });
        driver.Note("working before OK", driver.LogContains("Working...") ? "1" : "0");
        driver.TypePassword("wrong");
        driver.Click(Ok);
        driver.WaitForLog({"Invalid password, please re-enter"});
        driver.Note("ok enabled after wrong", driver.Enabled(Ok) ? "1" : "0");
        driver.ClearPassword();
        driver.TypePassword("secret7");
        driver.Click(Ok);
        driver.WaitForLog(Outcomes);
        driver.Note("field after success", driver.Text(PasswordField));
        driver.Notes["log"] = driver.LogItems();
        // /Q, a drive and success: it quits by itself.
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Notes.at("field visible")[0], "1");
    EXPECT_EQ(run.Notes.at("ok visible")[0], "1");
    EXPECT_EQ(run.Notes.at("working before OK")[0], "0");
    EXPECT_EQ(run.Notes.at("ok enabled after wrong")[0], "1");
    const auto& log = run.Notes.at("log");
    EXPECT_GE(IndexOf(log, "Invalid password, please re-enter"), 0);
    EXPECT_EQ(log.back(), Success);
    EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
    for (const auto& item : log) EXPECT_EQ(item.find("ECRET7"), std::string::npos) << item;
    EXPECT_EQ(run.Notes.at("field after success")[0], "");
}

// A password the builder took in UTF-8 is typed as the user sees it: the
// entry field's Unicode goes through the same code page 850 table.
TEST_F(RestoreTest, APasswordWithAnUmlautTypedInTheFieldRestores) {
    image_ = BuildImage(dir_, "umlaut",
                        "M\xC3\xA4"
                        "dchen7");
    ASSERT_TRUE(image_.Built) << image_.Output;
    ChildSetup setup = Setup({"a:", "/Q", "/T1"});
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"This file is password protected"});
        driver.TypePassword(
            "m\xC3\xA4"
            "dchen7");
        driver.Click(Ok);
        driver.WaitForLog(Outcomes);
        driver.Notes["log"] = driver.LogItems();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_LT(IndexOf(run.Notes.at("log"), "Invalid password"), 0);
    EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
}

TEST_F(PasswordTest, AnOkBeforeTheLabelRecordIsKeptAndStillChecksThePassword) {
    ChildSetup setup = Setup({});
    setup.Script = [&](Driver& driver) {
        // Posted while the dialog is still starting, before the image is read.
        driver.PostCommand(Ok);
        driver.WaitForLog({"Invalid password, please re-enter"});
        // Cancel must stay disabled: give a wrong enabling the time to show.
        kovatest::WaitUntil(500ms, [&] { return driver.Enabled(Cancel); });
        driver.Note("cancel enabled", driver.Enabled(Cancel) ? "1" : "0");
        driver.TypePassword("SECRET7");
        driver.Click(Ok);
        driver.WaitForLog(Outcomes);
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    const auto& log = run.Notes.at("log");
    // The kept OK ran after the label texts and the password prompt.
    const int prompt = IndexOf(log, "This file is password protected");
    ASSERT_GE(prompt, 0);
    EXPECT_GT(IndexOf(log, "Invalid password, please re-enter"), prompt);
    EXPECT_EQ(run.Notes.at("cancel enabled")[0], "0");
    EXPECT_EQ(log.back(), Success);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
}

TEST_F(RestoreTest, AnOkBeforeTheLabelRecordIsNotLost) {
    ChildSetup setup = Setup({});
    setup.Script = [&](Driver& driver) {
        driver.PostCommand(Ok);
        driver.WaitForLog(Outcomes);
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    const auto& log = run.Notes.at("log");
    EXPECT_GT(IndexOf(log, "Working... This may take some time"), IndexOf(log, "bytes diskette"));
    EXPECT_EQ(log.back(), Success);
    EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
}

TEST_F(RestoreTest, TheDriveListShowsTheDriveKindsThatTakeADiskette) {
    ChildSetup setup = Setup({});
    const std::string second = dir_.Path("b.img"), external = dir_.Path("e.img");
    setup.Environment["KOVA_DRIVE_B"] = "file:" + second;
    setup.Environment["KOVA_DRIVE_C"] = "fixed";
    setup.Environment["KOVA_DRIVE_D"] = "cdrom";
    setup.Environment["KOVA_DRIVE_E"] = "file:" + external;
    setup.Environment["KOVA_DRIVE_F"] = "remote";
    setup.Environment["KOVA_DRIVE_G"] = "tape";
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.Notes["drives"] = driver.ListItems(DriveList);
        driver.Note("list visible",
                    driver.Visible(DriveList) && driver.Visible(DriveLabel) ? "1" : "0");
        driver.ClickListItem(DriveList, 2);
        kovatest::WaitUntil(10s, [&] { return ChosenDrive() == 'E'; });
        driver.Click(Ok);
        driver.WaitForLog(Outcomes);
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Notes.at("drives"), (std::vector<std::string>{"A:", "B:", "E:"}));
    EXPECT_EQ(run.Notes.at("list visible")[0], "1");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ReadBytes(external), image_.Diskette);
    EXPECT_TRUE(ReadBytes(diskette_).empty());
}

TEST_F(RestoreTest, ADriveOnTheCommandLineHidesTheDriveList) {
    ChildSetup setup = Setup({"b:"});
    const std::string second = dir_.Path("b.img");
    setup.Environment["KOVA_DRIVE_B"] = "file:" + second;
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.Note("list visible",
                    driver.Visible(DriveList) || driver.Visible(DriveLabel) ? "1" : "0");
        driver.Notes["drives"] = driver.ListItems(DriveList);
        driver.Click(Ok);
        driver.WaitForLog(Outcomes);
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Notes.at("list visible")[0], "0");
    EXPECT_EQ(run.Notes.count("drives"), 0u);
    EXPECT_EQ(ReadBytes(second), image_.Diskette);
}

// Printing: to a port, appended to a command-line file, to the default
// printer's FILE port through the two questions, three requests at once.
TEST_F(RestoreTest, PrintsTheLabelToPortOneWhenTheLabelRecordIsComplete) {
    const std::string port = dir_.Path("lpt1.out");
    ChildSetup setup = Setup({"/PL1"});
    setup.Environment["KOVA_LPT1"] = port;
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        WaitForText(port, "Kova test diskette\r\nSecond label line\r\n");
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(ReadText(port), "Kova test diskette\r\nSecond label line\r\n");
}

TEST_F(RestoreTest, AppendsTheReferencesToACommandLineFile) {
    const std::string file = dir_.Path("refs.txt");
    WriteText(file, "earlier\r\n");
    ChildSetup setup = Setup({"/PRF=" + file});
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        WaitForText(file, "earlier\r\nTechnical data: none\r\n");
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(ReadText(file), "earlier\r\nTechnical data: none\r\n");
}

TEST_F(RestoreTest, ThreeRequestsAtOnceAllReachTheFile) {
    const std::string file = dir_.Path("all.txt");
    ChildSetup setup = Setup({"/PL", "/PR", "/PMF=" + file});
    const std::size_t allThree = std::string(
                                     "Kova test diskette\r\nSecond label line\r\n"
                                     "Technical data: none\r\nHandle with care\r\n")
                                     .size();
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        kovatest::WaitUntil(5s, [&] { return ReadText(file).size() >= allThree; });
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    const std::string printed = ReadText(file);
    for (const char* text : {"Kova test diskette\r\nSecond label line\r\n",
                             "Technical data: none\r\n", "Handle with care\r\n"})
        EXPECT_NE(printed.find(text), std::string::npos) << printed;
    EXPECT_EQ(printed.size(), std::string("Kova test diskette\r\nSecond label line\r\n"
                                          "Technical data: none\r\nHandle with care\r\n")
                                  .size());
}

TEST_F(RestoreTest, TheDefaultPrinterOnFileAsksForTheNameAndBeforeReplacing) {
    const std::string profile = dir_.Path("os2.ini"), target = dir_.Path("printed.txt");
    WriteText(profile,
              "[PM_SPOOLER]\nPRINTER=PRINTER1;\n[PM_SPOOLER_PRINTER]\nPRINTER1=FILE;IBMNULL;\n");
    WriteText(target, "old content that is replaced\r\n");
    ChildSetup setup = Setup({});
    setup.Environment["KOVA_PROFILE"] = profile;
    // The name as typed, relative to the working directory.
    setup.WorkingDirectory = dir_.Path();
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.WaitForLabelRecord();
        driver.Click(PrintMessages);
        driver.Note("name typed",
                    driver.TypeIn(FileNameDialog, FileNameField, "printed.txt") ? "1" : "0");
        driver.ClickIn(FileNameDialog, Ok);
        driver.Note("replace asked", driver.ClickIn(ConfirmDialog, Yes) ? "1" : "0");
        WaitForText(target, "Handle with care\r\n");
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Notes.at("name typed")[0], "1");
    EXPECT_EQ(run.Notes.at("replace asked")[0], "1");
    EXPECT_EQ(ReadText(target), "Handle with care\r\n");
}

// The file-name question and the confirmation open centred over the main window.
TEST_F(RestoreTest, TheQuestionsOpenCentredOverTheMainWindow) {
    const std::string profile = dir_.Path("os2.ini"), target = dir_.Path("kept.txt");
    WriteText(profile,
              "[PM_SPOOLER]\nPRINTER=PRINTER1;\n[PM_SPOOLER_PRINTER]\nPRINTER1=FILE;IBMNULL;\n");
    WriteText(target, "kept\r\n");
    ChildSetup setup = Setup({});
    setup.Environment["KOVA_PROFILE"] = profile;
    setup.WorkingDirectory = dir_.Path();
    const auto note = [](Driver& driver, const std::string& key, std::pair<int, int> middle) {
        driver.Note(key, std::to_string(middle.first) + " " + std::to_string(middle.second));
    };
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.WaitForLabelRecord();
        note(driver, "main", driver.Middle(os2::MainDialogId));
        driver.Click(PrintLabel);
        note(driver, "file name", driver.Middle(FileNameDialog));
        driver.TypeIn(FileNameDialog, FileNameField, "kept.txt");
        driver.ClickIn(FileNameDialog, Ok);
        note(driver, "confirmation", driver.Middle(ConfirmDialog));
        driver.ClickIn(ConfirmDialog, 7);
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    const auto middle = [&](const std::string& key) {
        int x = -1, y = -1;
        std::sscanf(run.Notes.at(key)[0].c_str(), "%d %d", &x, &y);
        return std::pair<int, int>{x, y};
    };
    const auto [mainX, mainY] = middle("main");
    ASSERT_GE(mainX, 0);
    for (const char* question : {"file name", "confirmation"}) {
        const auto [x, y] = middle(question);
        // Within half a title bar: the frames count their title bars as the window system
        // reports them, the screen shows the window manager's.
        EXPECT_NEAR(x, mainX, 12) << question;
        EXPECT_NEAR(y, mainY, 12) << question;
    }
}

TEST_F(RestoreTest, ARefusedReplaceOrAGivenUpNamePrintsNothing) {
    const std::string profile = dir_.Path("os2.ini"), target = dir_.Path("kept.txt");
    WriteText(profile,
              "[PM_SPOOLER]\nPRINTER=PRINTER1;\n[PM_SPOOLER_PRINTER]\nPRINTER1=FILE;IBMNULL;\n");
    WriteText(target, "kept\r\n");
    ChildSetup setup = Setup({});
    setup.Environment["KOVA_PROFILE"] = profile;
    setup.WorkingDirectory = dir_.Path();
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.WaitForLabelRecord();
        driver.Click(PrintLabel);
        driver.TypeIn(FileNameDialog, FileNameField, "kept.txt");
        driver.ClickIn(FileNameDialog, Ok);
        driver.Note("replace asked", driver.ClickIn(ConfirmDialog, 7) ? "1" : "0");
        driver.Click(PrintReferences);
        driver.TypeIn(FileNameDialog, FileNameField, "never.txt");
        driver.Note("name asked", driver.ClickIn(FileNameDialog, Cancel) ? "1" : "0");
        // Nothing may be written: give a wrong print the time to show.
        kovatest::WaitUntil(800ms, [&] {
            return ReadText(target) != "kept\r\n" ||
                   std::filesystem::exists(dir_.Path("never.txt"));
        });
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Notes.at("replace asked")[0], "1");
    EXPECT_EQ(run.Notes.at("name asked")[0], "1");
    EXPECT_EQ(ReadText(target), "kept\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("never.txt")));
}

// The name typed is the file written: back in UTF-8 as the host names its
// files, and a whole path of 260 characters; a name with a character the
// field cannot hand over is refused with a line in the log, never written
// under another name.
TEST_F(RestoreTest, TheTypedFileNameIsTheFileWritten) {
    const std::string profile = dir_.Path("os2.ini");
    WriteText(profile,
              "[PM_SPOOLER]\nPRINTER=PRINTER1;\n[PM_SPOOLER_PRINTER]\nPRINTER1=FILE;IBMNULL;\n");
    const std::string accented =
        "\xC3\xBCtf8 \xC3\xB1"
        "ame.txt";  // ütf8 ñame.txt
    const std::string folder = dir_.Path("deep");
    std::filesystem::create_directories(folder);
    const std::string whole = folder + "/" + std::string(260 - folder.size() - 5, 'p') + ".txt";
    ASSERT_EQ(whole.size(), 260u);
    ChildSetup setup = Setup({});
    setup.Environment["KOVA_PROFILE"] = profile;
    setup.WorkingDirectory = dir_.Path();
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.WaitForLabelRecord();
        const std::pair<unsigned short, std::string> prints[] = {
            {PrintLabel, accented},
            {PrintReferences, whole},
            {PrintMessages,
             "\xE2\x82\xAC"
             "uro.txt"}};  // the euro sign has no code page 850 form
        for (const auto& [button, name] : prints) {
            driver.Click(button);
            driver.TypeIn(FileNameDialog, FileNameField, name);
            // Enter is OK; it returns once the dialog is gone, before the next is asked.
            driver.Note("asked", driver.PressEnterIn(FileNameDialog) ? "1" : "0");
        }
        driver.WaitForLog({"KOVA: can't print to"});
        WaitForText(dir_.Path(accented), "Kova test diskette\r\nSecond label line\r\n");
        WaitForText(whole, "Technical data: none\r\n");
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Notes.at("asked"), (std::vector<std::string>{"1", "1", "1"}));
    EXPECT_EQ(ReadText(dir_.Path(accented)), "Kova test diskette\r\nSecond label line\r\n");
    EXPECT_EQ(ReadText(whole), "Technical data: none\r\n");
    EXPECT_GE(IndexOf(run.Notes.at("log"),
                      "KOVA: can't print to ?uro.txt: a character of the name cannot be used"),
              0);
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        if (entry.path().filename().string().ends_with("uro.txt"))
            written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{});
}

TEST_F(RestoreTest, ThePrintButtonsOfEmptyTextsAreDisabled) {
    image_ = BuildImage(dir_, "bare", "", false);
    ASSERT_TRUE(image_.Built) << image_.Output;
    ChildSetup setup = Setup({});
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.Note("enabled", std::to_string(driver.Enabled(PrintLabel)) +
                                   std::to_string(driver.Enabled(PrintReferences)) +
                                   std::to_string(driver.Enabled(PrintMessages)));
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Notes.at("enabled")[0], "000");
}

TEST_F(RestoreTest, HelpShowsTheUsageTextsWithoutTheConversionLineEachTime) {
    ChildSetup setup = Setup({});
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"bytes diskette"});
        driver.Click(106);
        driver.Click(106);
        driver.WaitForLog({"KOVA- Self Restorable Diskette Image"});
        kovatest::WaitUntil(10s, [&] {
            const auto log = driver.LogItems();
            return std::count_if(
                       log.begin(), log.end(),
                       [](const std::string& item) { return item.rfind("Usage:", 0) == 0; }) >= 2 &&
                   IndexOf(log, "  /F or -F to force target formatting") >= 0;
        });
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    const auto& log = run.Notes.at("log");
    int usages = 0;
    for (const auto& item : log) {
        if (item.rfind("Usage:", 0) == 0) ++usages;
        EXPECT_EQ(item.find("/D=filename.img"), std::string::npos) << item;
    }
    EXPECT_EQ(usages, 2);
    EXPECT_GE(IndexOf(log, "  /F or -F to force target formatting"), 0);
}

// A file that is no diskette image, named as drive A:, is refused at the open and keeps its
// bytes.
TEST_F(RestoreTest, AFileThatIsNoDisketteImageIsRefusedUntouched) {
    WriteText(diskette_, "notes that are no diskette\n");
    ChildSetup setup = Setup({"a:", "/Q"});
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"Open drive error =15"});
        WaitForTones(2);
        WaitForRestoreEnd();
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, 15);
    EXPECT_EQ(ReadText(diskette_), "notes that are no diskette\n");
    EXPECT_GE(IndexOf(run.Notes.at("log"), "Open drive error =15"), 0);
}

TEST_F(RestoreTest, ATargetThatCannotBeOpenedIsReported) {
    ChildSetup setup = Setup({"/PLF=/no-such-directory/label.txt"});
    setup.Script = [&](Driver& driver) {
        driver.WaitForLog({"KOVA: can't open"});
        driver.Finish();
    };
    const ChildRun run = RunRestorerInChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_GE(IndexOf(run.Notes.at("log"), "KOVA: can't open /no-such-directory/label.txt"), 0);
}

// The program's own file: the name as given, with ".exe" added when the
// fourth character from the end is not ".". (A name that does not open falls
// back to the running program's file, which the real file's tests below use.)
TEST_F(RestoreTest, FindsItsOwnFileThroughTheExeRule) {
    const std::string bare = image_.Path.substr(0, image_.Path.size() - 4);
    ChildSetup found = Setup({"a:", "/Q", "/T1"});
    found.Arguments[0] = bare;
    const ChildRun run = RunRestorerInChild(found);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
}

// The real self-restoring file, as a user runs it.
TEST_F(RestoreTest, TheSelfRestoringFileRestoresAndQuitsByItself) {
    const kovatest::ProcessResult run =
        kovatest::RunProcess({image_.Path, "a:", "/Q", "/T1"},
                             {.Set = {{"QT_QPA_PLATFORM", "offscreen"},
                                      {"KOVA_SYSTEM", "os2"},
                                      {"KOVA_DRIVE_A", "file:" + diskette_},
                                      {"KOVA_DRIVE_B", "none"},
                                      {"KOVA_TONES", tones_}}},
                             std::nullopt, std::chrono::seconds(60), {.Directory = dir_.Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
    EXPECT_EQ(Tones(), (std::vector<std::string>{"100 100", "200 100"}));
}

// Started as a copy without ".exe" or through a symlink, the file still finds
// itself.
TEST_F(RestoreTest, TheSelfRestoringFileFindsItselfWhateverItsName) {
    std::filesystem::copy_file(dir_.Path("plain.exe"), dir_.Path("DISK"));
    std::filesystem::create_symlink("plain.exe", dir_.Path("restore-disk"));
    for (const std::string name : {"DISK", "restore-disk"}) {
        SCOPED_TRACE(name);
        WriteBytes(diskette_, {});
        const kovatest::ProcessResult run = kovatest::RunProcess(
            {"./" + name, "a:", "/Q", "/T1"},
            {.Set = {{"QT_QPA_PLATFORM", "offscreen"},
                     {"KOVA_SYSTEM", "os2"},
                     {"KOVA_DRIVE_A", "file:" + diskette_},
                     {"KOVA_DRIVE_B", "none"}}},
            std::nullopt, std::chrono::seconds(60), {.Directory = dir_.Path()});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(ReadBytes(diskette_), image_.Diskette);
    }
}

}  // namespace
}  // namespace os2test
