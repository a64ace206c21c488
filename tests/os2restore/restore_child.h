// Runs the window restorer in a child process (one restore per process, as
// the restorer's state is process-wide) with a driver thread that acts on the
// dialog the way a user would and writes down what it sees.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace os2test {

// What the driver thread can do; every call runs in the child.
class Driver {
public:
    // Log items of list box 101, in order.
    std::vector<std::string> LogItems();
    // Waits until some log item contains one of the texts; false after the deadline.
    bool WaitForLog(const std::vector<std::string>& texts, int milliseconds = 20000);
    bool LogContains(const std::string& text);
    // Waits until the label record has been handed over, from which point the
    // print buttons act (the size line is logged a moment before).
    bool WaitForLabelRecord(int milliseconds = 20000);
    // Items of a list box of the main dialog.
    std::vector<std::string> ListItems(unsigned short id);
    // How far the log scrolls sideways against what its widest line needs:
    // the scroll range plus the visible width, and the widest line's width.
    std::pair<int, int> LogWidths();

    void PostCommand(unsigned short command);
    // A real mouse click on a control of the main dialog, or of the dialog
    // with template id `dialogId` that is open at the moment.
    void Click(unsigned short id);
    void ClickListItem(unsigned short id, int index);
    bool ClickIn(unsigned short dialogId, unsigned short id, int milliseconds = 10000);
    // Types text into the password field with real key presses.
    void TypePassword(const std::string& text);
    void ClearPassword();
    // Types text into the entry field of an open dialog.
    bool TypeIn(unsigned short dialogId, unsigned short id, const std::string& text,
                int milliseconds = 10000);
    bool DialogOpen(unsigned short dialogId);
    // The middle of the open dialog with template id `dialogId` on the screen, once it is
    // shown; (-1, -1) when it does not open.
    std::pair<int, int> Middle(unsigned short dialogId, int milliseconds = 10000);
    // A real press of Enter in the open dialog with template id `dialogId`.
    bool PressEnterIn(unsigned short dialogId, int milliseconds = 10000);

    // A real press of Enter on a control of the main dialog, which gets the focus first.
    void PressEnterOn(unsigned short id);
    void DoubleClickListItem(unsigned short id, int index);
    // The main dialog closed as the window manager closes it (its title bar's Close).
    void CloseWindow();
    // A real press of Alt+F4 in the main dialog, where its focus is.
    void PressAltF4();

    // Ids of the items of the main dialog's system menu pull-down.
    std::vector<unsigned short> SystemMenuIds();
    // The text of a control of the main dialog.
    std::string Text(unsigned short id);
    bool Visible(unsigned short id);
    bool Enabled(unsigned short id);
    bool DialogExists();
    // Gives a control of the main dialog the focus, as Tab does.
    void FocusOn(unsigned short id);
    // Whether all of a control of the main dialog is shown on the screen: inside the
    // screen's free area and not cut off by anything around it.
    bool FullyOnScreen(unsigned short id);
    // What a screen reader reads of the main dialog's progress bar ("42 %"), or "".
    std::string ProgressValue();
    // Saves a picture of the main dialog's client area.
    bool Grab(const std::string& path);

    // A note for the parent: one line "key value".
    void Note(const std::string& key, const std::string& value);
    // Writes the log items into the notes, then posts Quit.
    void Finish();

    std::map<std::string, std::vector<std::string>> Notes;
};

struct ChildRun {
    int ExitCode = -1;
    bool TimedOut = false;
    std::map<std::string, std::vector<std::string>> Notes;  // "log" holds the log items
    // "current total kind" of every DrawProgressBar off the window thread.
    std::vector<std::string> Bars;
};

struct ChildSetup {
    std::vector<std::string> Arguments;              // argv, the own file first
    std::map<std::string, std::string> Environment;  // set in the child
    std::function<void(Driver&)> Script;             // runs on the driver thread
    // Runs inside every DrawProgressBar of the worker, before it draws.
    std::function<void(unsigned current, unsigned total, char kind)> OnBar;
    std::string WorkingDirectory;  // of the child, when not empty
    int TimeoutSeconds = 60;
};

ChildRun RunRestorerInChild(const ChildSetup& setup);

// The file's slot: ImageOffset and the password base offset of a built
// self-restoring file.
bool ReadSlot(const std::string& path, unsigned& imageOffset, unsigned& baseOffset);

}  // namespace os2test
