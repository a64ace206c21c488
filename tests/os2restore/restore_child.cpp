/*
 * Runs the real restorer in a forked child process while a test script works its window like a
 * user. In the child, the main thread becomes the window thread and a second thread runs the
 * script through Driver, whose calls reach the widgets by window messages or by tasks on the
 * window thread. Notes, progress bars and the exit code go back through a pipe as lines of key,
 * tab and value, which the parent parses into a ChildRun. The fork gives each run its own copy of
 * the global state.
 */
#include "tests/os2restore/restore_child.h"

#include <sys/wait.h>
#include <unistd.h>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "image/restore_state.h"
#include "image/stub_slot.h"
#include "platform/os2/win/controls.h"
#include "platform/os2/win/dialog_window.h"
#include "platform/os2/win/gui_thread.h"
#include "platform/os2/win/pm_qt.h"
#include "platform/os2/win/pmwin.h"
#include "platform/os2/win/window.h"
#include "pm/startup.h"
#include "pm/state/progress_display.h"
#include "pm/state/restorer_state.h"
#include "pm/state/start_gate.h"
#include "tests/support/wait_until.h"

namespace os2test {

namespace {

// Keeps a key or value on one line and free of tabs, because the report uses both characters as
// separators. The backslash is doubled so that Unescape can tell a real backslash followed by n
// from a line break.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reverses Escape. After a backslash, any letter other than n, r and t stands for itself, which
// also turns a doubled backslash into one. A single backslash at the very end is kept.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

// The test support's wait, with the deadlines the driver's calls take in
// milliseconds.
template <typename Test>
bool WaitUntil(int milliseconds, Test test) {
    return kovatest::WaitUntil(std::chrono::milliseconds(milliseconds), test);
}

// Looks the control up afresh at each call, so the result belongs to the dialog that is open at
// that moment.
HWND Control(unsigned short id) { return WinWindowFromID(os2::DialogWindow, id); }

// The open dialog made from template `dialogId`, or 0.
HWND FindDialog(unsigned short dialogId) {
    // Qt widgets may be touched only on the window thread, so the search runs there and the handle
    // comes back packed in the message result. Hidden dialogs do not count as open.
    const MRESULT found = pmwin::CallOnWindowThread([dialogId]() -> MRESULT {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) continue;
            const HWND hwnd = pmwin::Registry::FromWidget(widget);
            const auto window = pmwin::Registry::Find(hwnd);
            if (window && window->Id() == dialogId) return MRFROMLONG(hwnd);
        }
        return MRFROMLONG(0);
    });
    return static_cast<HWND>(LONGFROMMR(found));
}

// Only queues the click and returns, so the script is not held up while the program reacts, for
// instance by opening another dialog. The window is looked up inside the task, as it may be gone
// by then.
void ClickWindow(HWND hwnd) {
    pmwin::PostTask([hwnd] {
        const auto window = pmwin::Registry::Find(hwnd);
        if (window && window->Widget()) QTest::mouseClick(window->Widget(), Qt::LeftButton);
    });
}

// Unlike a click, typing waits for the window thread, so the keys have been delivered when the
// call returns. Only a line edit can be cleared first; other widgets just receive the keys.
void TypeInto(HWND hwnd, const std::string& text, bool clearFirst) {
    pmwin::CallOnWindowThread([hwnd, text, clearFirst]() -> MRESULT {
        const auto window = pmwin::Registry::Find(hwnd);
        if (!window || !window->Widget()) return MRFROMLONG(0);
        QWidget* widget = window->Widget();
        if (clearFirst)
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->clear();
        // Characters beyond ASCII have no key of QTest's: they arrive as a
        // key event carrying the character, as an input method sends them.
        for (const QChar c : QString::fromUtf8(text.c_str())) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(widget, QString(c));
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &press);
        }
        return MRFROMLONG(1);
    });
}

}  // namespace

std::vector<std::string> Driver::LogItems() { return ListItems(101); }

// Reads the list through window messages, as a PM program would. The count is taken once at the
// start, so entries added during the loop are not in the result.
std::vector<std::string> Driver::ListItems(unsigned short id) {
    std::vector<std::string> items;
    const HWND dialog = os2::DialogWindow;
    const SHORT count = static_cast<SHORT>(
        SHORT1FROMMR(WinSendDlgItemMsg(dialog, id, LM_QUERYITEMCOUNT, MPVOID(), MPVOID())));
    for (SHORT i = 0; i < count; ++i) {
        const USHORT length = SHORT1FROMMR(WinSendDlgItemMsg(
            dialog, id, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(static_cast<USHORT>(i)), MPVOID()));
        // One byte more than the length leaves room for the terminating null: an entry of 5
        // characters is fetched into 6 bytes and then cut back to 5.
        std::string text(length + 1u, '\0');
        WinSendDlgItemMsg(dialog, id, LM_QUERYITEMTEXT,
                          MPFROM2SHORT(static_cast<USHORT>(i), static_cast<USHORT>(length + 1)),
                          MPFROMP(text.data()));
        text.resize(length);
        items.push_back(text);
    }
    return items;
}

// Returns the width the log can show by scrolling and the width of its longest text, in pixels.
// The first must be at least as large as the second if every entry is to be readable to its end.
// Both are 0 when the list is not found.
std::pair<int, int> Driver::LogWidths() {
    std::pair<int, int> widths;
    const HWND log = WinWindowFromID(os2::DialogWindow, 101);
    pmwin::CallOnWindowThread([&]() -> MRESULT {
        auto* list = qobject_cast<QListWidget*>(pmwin::WidgetOf(log));
        if (!list) return MRFROMLONG(0);
        // Lets pending layout work finish, since the scroll range may otherwise be that of an
        // earlier content.
        QApplication::processEvents();
        // The scroll maximum is the part that lies outside the view, so a maximum of 300 with a
        // view of 200 pixels means 500 in total.
        widths.first = list->horizontalScrollBar()->maximum() + list->viewport()->width();
        for (int i = 0; i < list->count(); ++i)
            widths.second = std::max(widths.second,
                                     list->fontMetrics().horizontalAdvance(list->item(i)->text()));
        return MRFROMLONG(1);
    });
    return widths;
}

bool Driver::LogContains(const std::string& text) {
    for (const auto& item : LogItems())
        if (item.find(text) != std::string::npos) return true;
    return false;
}

// Returns true as soon as any one of the texts is in the log, without saying which. An empty list
// of texts can only run into the deadline.
bool Driver::WaitForLog(const std::vector<std::string>& texts, int milliseconds) {
    return WaitUntil(milliseconds, [&] {
        for (const auto& text : texts)
            if (LogContains(text)) return true;
        return false;
    });
}

bool Driver::WaitForLabelRecord(int milliseconds) {
    return WaitUntil(milliseconds, [] { return os2::LabelRecordIsKnown(); });
}

// The command is queued, so its effects may come after the return; a script has to wait for what
// it expects to see.
void Driver::PostCommand(unsigned short command) {
    WinPostMsg(os2::DialogWindow, WM_COMMAND, MPFROMSHORT(command), MPVOID());
}

void Driver::Click(unsigned short id) { ClickWindow(Control(id)); }

// An index past the end makes the task do nothing, and the caller is not told. The click goes to
// the viewport because item rectangles are in its coordinates, not in those of the list widget.
void Driver::ClickListItem(unsigned short id, int index) {
    const HWND hwnd = Control(id);
    pmwin::PostTask([hwnd, index] {
        const auto list = pmwin::FindAs<pmwin::ListBoxWindow>(hwnd);
        if (!list || !list->List() || index >= list->List()->count()) return;
        QListWidget* widget = list->List();
        const QRect place = widget->visualItemRect(widget->item(index));
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    });
}

// True means that the dialog appeared in time and the click was queued, not that the click has
// been handled.
bool Driver::ClickIn(unsigned short dialogId, unsigned short id, int milliseconds) {
    HWND dialog = 0;
    if (!WaitUntil(milliseconds, [&] { return (dialog = FindDialog(dialogId)) != 0; }))
        return false;
    ClickWindow(WinWindowFromID(dialog, id));
    return true;
}

// Adds to what is already in the field; ClearPassword empties it first when a script needs a fresh
// entry.
void Driver::TypePassword(const std::string& text) { TypeInto(Control(115), text, false); }
void Driver::ClearPassword() { TypeInto(Control(115), "", true); }

bool Driver::TypeIn(unsigned short dialogId, unsigned short id, const std::string& text,
                    int milliseconds) {
    HWND dialog = 0;
    if (!WaitUntil(milliseconds, [&] { return (dialog = FindDialog(dialogId)) != 0; }))
        return false;
    TypeInto(WinWindowFromID(dialog, id), text, true);
    return true;
}

bool Driver::DialogOpen(unsigned short dialogId) { return FindDialog(dialogId) != 0; }

// Gives the centre in screen coordinates with the window frame included, or -1, -1 when the dialog
// does not appear in time. The task may write to the local variable because the call waits for it.
std::pair<int, int> Driver::Middle(unsigned short dialogId, int milliseconds) {
    HWND dialog = 0;
    if (!WaitUntil(milliseconds, [&] { return (dialog = FindDialog(dialogId)) != 0; }))
        return {-1, -1};
    std::pair<int, int> middle{-1, -1};
    pmwin::CallOnWindowThread([&]() -> MRESULT {
        if (QWidget* widget = pmwin::WidgetOf(dialog)) {
            const QPoint centre = widget->frameGeometry().center();
            middle = {centre.x(), centre.y()};
        }
        return MRFROMLONG(0);
    });
    return middle;
}

// Returns true only once no dialog with this id is visible any more. The time limit applies to
// each of the two waits, so the call can take up to twice as long.
bool Driver::PressEnterIn(unsigned short dialogId, int milliseconds) {
    HWND dialog = 0;
    if (!WaitUntil(milliseconds, [&] { return (dialog = FindDialog(dialogId)) != 0; }))
        return false;
    pmwin::PostTask([dialog] {
        const auto window = pmwin::Registry::Find(dialog);
        if (!window || !window->Widget()) return;
        QWidget* target = QApplication::focusWidget();
        // The key goes to the control with the focus, as it would for a user, but only if that
        // control belongs to this dialog. Otherwise the dialog itself gets it.
        if (!target || target->window() != window->Widget()->window()) target = window->Widget();
        QTest::keyClick(target, Qt::Key_Return);
    });
    return WaitUntil(milliseconds, [&] { return FindDialog(dialogId) == 0; });
}

// The focus is moved first and for the reason of a Tab key, so the control is in the state a
// keyboard user would bring it to before Enter arrives.
void Driver::PressEnterOn(unsigned short id) {
    const HWND hwnd = Control(id);
    pmwin::PostTask([hwnd] {
        QWidget* widget = pmwin::WidgetOf(hwnd);
        if (!widget) return;
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, Qt::Key_Return);
    });
}

void Driver::DoubleClickListItem(unsigned short id, int index) {
    const HWND hwnd = Control(id);
    pmwin::PostTask([hwnd, index] {
        const auto list = pmwin::FindAs<pmwin::ListBoxWindow>(hwnd);
        if (!list || !list->List() || index >= list->List()->count()) return;
        QListWidget* widget = list->List();
        const QRect place = widget->visualItemRect(widget->item(index));
        QTest::mouseDClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    });
}

void Driver::CloseWindow() {
    const HWND dialog = os2::DialogWindow;
    pmwin::PostTask([dialog] {
        if (QWidget* widget = pmwin::WidgetOf(dialog)) widget->close();
    });
}

void Driver::PressAltF4() {
    const HWND dialog = os2::DialogWindow;
    pmwin::PostTask([dialog] {
        QWidget* widget = pmwin::WidgetOf(dialog);
        if (!widget) return;
        // Sends the key to the focused child if there is one, so it takes the usual way from the
        // control up to the dialog.
        QWidget* target = widget->focusWidget() ? widget->focusWidget() : widget;
        QTest::keyClick(target, Qt::Key_F4, Qt::AltModifier);
    });
}

// Fetches the submenu behind the system menu and then asks for the id at each position until the
// answer is 0xFFFF. The limit of 64 ends the loop even if that answer never comes, and without a
// submenu the result is empty.
std::vector<unsigned short> Driver::SystemMenuIds() {
    std::vector<unsigned short> ids;
    MENUITEM item{};
    WinSendMsg(WinWindowFromID(os2::DialogWindow, FID_SYSMENU), MM_QUERYITEM,
               MPFROM2SHORT(SC_SYSMENU, FALSE), MPFROMP(&item));
    for (USHORT position = 0; item.hwndSubMenu && position < 64; ++position) {
        const USHORT id = SHORT1FROMMR(
            WinSendMsg(item.hwndSubMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(position), MPVOID()));
        if (id == 0xFFFF) break;
        ids.push_back(id);
    }
    return ids;
}

// The buffer holds 255 characters and the null, so a longer text comes back cut.
std::string Driver::Text(unsigned short id) {
    char text[256] = {};
    WinQueryWindowText(Control(id), sizeof text, text);
    return text;
}

bool Driver::Visible(unsigned short id) { return WinIsWindowVisible(Control(id)) != 0; }
bool Driver::Enabled(unsigned short id) { return WinIsWindowEnabled(Control(id)) != 0; }
bool Driver::DialogExists() { return WinIsWindow(0, os2::DialogWindow) != 0; }

void Driver::FocusOn(unsigned short id) {
    const HWND hwnd = Control(id);
    pmwin::CallOnWindowThread([hwnd]() -> MRESULT {
        if (QWidget* widget = pmwin::WidgetOf(hwnd)) widget->setFocus(Qt::TabFocusReason);
        // Handles the events that the focus change has queued before the script goes on.
        QApplication::processEvents();
        return MRFROMLONG(0);
    });
}

// Asks for two things: the control lies inside the usable area of its screen, and its visible
// region is its whole rectangle. The second fails when a parent clips it or a sibling widget
// covers part of it.
bool Driver::FullyOnScreen(unsigned short id) {
    const HWND hwnd = Control(id);
    return LONGFROMMR(pmwin::CallOnWindowThread([hwnd]() -> MRESULT {
               QWidget* widget = pmwin::WidgetOf(hwnd);
               if (!widget || !widget->isVisible() || !widget->screen()) return MRFROMLONG(0);
               const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
               const bool inside = widget->screen()->availableGeometry().contains(global);
               const bool whole = widget->visibleRegion() == QRegion(widget->rect());
               return MRFROMLONG(inside && whole ? 1 : 0);
           })) != 0;
}

// Reads the bar as a screen reader would, through the accessibility interface of the dialog's
// direct children. Without a progress bar there the result is empty.
std::string Driver::ProgressValue() {
    std::string value;
    const HWND dialog = os2::DialogWindow;
    pmwin::CallOnWindowThread([&]() -> MRESULT {
        QAccessibleInterface* window =
            QAccessible::queryAccessibleInterface(pmwin::WidgetOf(dialog));
        for (int i = 0; window && i < window->childCount(); ++i)
            if (window->child(i)->role() == QAccessible::ProgressBar)
                value = window->child(i)->text(QAccessible::Value).toStdString();
        return MRFROMLONG(0);
    });
    return value;
}

// Draws the dialog into a picture and saves it; Qt picks the format from the suffix of the path.
// False means that the dialog was missing or the file could not be written.
bool Driver::Grab(const std::string& path) {
    const HWND dialog = os2::DialogWindow;
    return LONGFROMMR(pmwin::CallOnWindowThread([dialog, path]() -> MRESULT {
               const auto window = pmwin::Registry::Find(dialog);
               if (!window || !window->Widget()) return MRFROMLONG(0);
               return MRFROMLONG(window->Widget()->grab().save(QString::fromStdString(path)) ? 1
                                                                                             : 0);
           })) != 0;
}

void Driver::Note(const std::string& key, const std::string& value) { Notes[key].push_back(value); }

// Reads the log before it posts the command, so nothing the command sets off can change what is
// recorded. Earlier notes under "log" are replaced.
void Driver::Finish() {
    Notes["log"] = LogItems();
    PostCommand(105);
}

// Finds the slot in the program file and reads the two offsets from it. When no slot is found it
// returns false and leaves both outputs as they were.
bool ReadSlot(const std::string& path, unsigned& imageOffset, unsigned& baseOffset) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const long slot = image::FindSlot(bytes.data(), bytes.size());
    if (slot < 0) return false;
    // Reads four bytes with the lowest first: 00 02 01 00 gives 512 + 65536 = 66048. The top byte
    // is made unsigned before the shift, since a value of 0x80 or more would not fit in a signed
    // int.
    auto u32 = [&](std::size_t at) {
        return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<unsigned>(bytes[at + 3]) << 24);
    };
    imageOffset = u32(static_cast<std::size_t>(slot) + image::SlotImageOffsetField);
    baseOffset = u32(static_cast<std::size_t>(slot) + image::SlotBaseOffsetField);
    return true;
}

namespace {

// Runs in the forked child and leaves through _exit, so exit handlers and buffered output
// inherited from the test program are not run or written a second time.
[[noreturn]] void RunChild(const ChildSetup& setup, int out) {
    // SIGALRM ends the process if the restorer or the script hangs, and the parent recognises that
    // signal as a timeout.
    alarm(static_cast<unsigned>(setup.TimeoutSeconds));
    for (const auto& [name, value] : setup.Environment) setenv(name.c_str(), value.c_str(), 1);
    // The directory changes before the program file is opened, so a relative path in the first
    // argument is taken from the new directory.
    if (!setup.WorkingDirectory.empty() && chdir(setup.WorkingDirectory.c_str()) != 0) _exit(126);
    unsigned imageOffset = 0, baseOffset = 0;
    // The offsets are looked up in the file named by the first argument, then under the same name
    // with ".exe". If neither has a slot, both globals keep their values.
    if (!setup.Arguments.empty() &&
        (ReadSlot(setup.Arguments[0], imageOffset, baseOffset) ||
         ReadSlot(setup.Arguments[0] + ".exe", imageOffset, baseOffset))) {
        image::ImageOffset = imageOffset;
        image::PasswordBaseOffset = baseOffset;
    }

    // The bars the worker draws; repaints on the window thread are left out.
    std::mutex barLock;
    std::vector<std::string> bars;
    // RunRestorer is called on this thread further down, which makes it the window thread.
    const std::thread::id windowThread = std::this_thread::get_id();
    os2::ProgressObserver = [&](uint16_t current, uint16_t total, char kind) {
        // A repaint draws the bar the worker drew last: a hook that waits must
        // hold up the worker, never the window thread.
        if (std::this_thread::get_id() == windowThread) return;
        {
            // The lock covers only the list. It is released before the hook runs, so a hook that
            // waits does not keep others from the list.
            std::lock_guard<std::mutex> hold(barLock);
            bars.push_back(std::to_string(current) + " " + std::to_string(total) + " " + kind);
        }
        if (setup.OnBar) setup.OnBar(current, total, kind);
    };

    // A copy, because setup is const and argv needs writable characters. The closing null pointer
    // is not part of the count passed on.
    std::vector<std::string> storage = setup.Arguments;
    std::vector<char*> argv;
    for (auto& text : storage) argv.push_back(text.data());
    argv.push_back(nullptr);

    Driver driver;
    // The script needs a thread of its own, as RunRestorer keeps this one busy until the restorer
    // ends. It starts first and waits up to 20 seconds for the dialog to exist.
    std::thread script([&] {
        WaitUntil(20000, [] { return os2::DialogWindow != 0; });
        const HAB anchor = WinInitialize(0);
        // A thread needs a message queue in Presentation Manager before it can send window
        // messages, which the list and menu calls of Driver do.
        const HMQ queue = WinCreateMsgQueue(anchor, 0);
        if (setup.Script) setup.Script(driver);
        WinDestroyMsgQueue(queue);
        WinTerminate(anchor);
    });
    const int code = os2::RunRestorer(static_cast<int>(storage.size()), argv.data());
    // The script writes to driver.Notes, so it must have ended before the report reads them.
    script.join();

    std::ostringstream report;
    report << "exit\t" << code << "\n";
    for (const auto& [key, values] : driver.Notes)
        for (const auto& value : values) report << Escape(key) << "\t" << Escape(value) << "\n";
    {
        std::lock_guard<std::mutex> hold(barLock);
        for (const auto& bar : bars) report << "bar\t" << bar << "\n";
    }
    const std::string text = report.str();
    std::size_t done = 0;
    // A pipe may take only part of the text at a time, so the loop continues from the first byte
    // not yet written.
    while (done < text.size()) {
        const ssize_t wrote = write(out, text.data() + done, text.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    close(out);
    // A process status holds 8 bits, so 300 would arrive as 44; the report's first line carries
    // the full code.
    _exit(code & 0xFF);
}

}  // namespace

// Runs one restorer from start to end and returns when the child is gone. If no pipe can be made,
// the result keeps its default values.
ChildRun RunRestorerInChild(const ChildSetup& setup) {
    ChildRun run;
    int pipes[2];
    if (pipe(pipes) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        RunChild(setup, pipes[1]);
    }
    // The parent has to close its own writing end, or the read loop below would never see the end
    // of the data.
    close(pipes[1]);
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting for the child: a long report fills the pipe, and the child
    // would then block in write while the parent waited for it to exit.
    for (ssize_t got; (got = read(pipes[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Death by a signal is given as a negative code, so the SIGALRM of the time limit, 14 on
    // Linux, sets TimedOut and gives -14.
    if (WIFSIGNALED(status)) {
        run.TimedOut = WTERMSIG(status) == SIGALRM;
        run.ExitCode = -WTERMSIG(status);
    }

    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The first tab is the separator, since Escape has replaced the tabs inside keys. Lines
        // without a tab are skipped.
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string key = Unescape(line.substr(0, tab));
        const std::string value = Unescape(line.substr(tab + 1));
        // The keys "exit" and "bar" are taken by the report itself, so a script that used them for
        // a note would not find it under Notes.
        if (key == "exit") run.ExitCode = std::atoi(value.c_str());
        else if (key == "bar") run.Bars.push_back(value);
        else run.Notes[key].push_back(value);
    }
    return run;
}

}  // namespace os2test
