// Shows a dialog of the window system on a real display, as the restorer's main dialog would
// look, and saves a screenshot of the whole screen: pmwin_demo OUT.png
//
//     xvfb-run -s "-screen 0 1024x768x24" ./pmwin_demo /tmp/pmwin-xvfb.png
//
// A worker thread fills the log and moves the progress bar through WinGetPS while the dialog
// runs; after the last step the screen is grabbed from the X server and the dialog ends.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/os2/win/pmwin.h"

namespace {

constexpr USHORT kDialog = 100;
constexpr USHORT kLog = 101;
constexpr ULONG Button = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr ULONG Text = SS_TEXT | DT_LEFT | DT_TOP | WS_VISIBLE;

const char* gOut = nullptr;
// Started by WM_INITDLG and joined in main once the dialog has ended.
std::thread gWorker;
// Zero until the worker enters its loop. It lets WM_PAINT work out how much of the bar to put
// back.
int gCylinder = 0;

// 32 rows of 32 characters, matching the 32, 32 in main, where the same picture is registered
// under two numbers.
const char* const kDiskette[] = {
    "................................", ".000000000000000000000000000000.",
    ".088888888888888888888888888880.", ".087777777777777777777777777780.",
    ".087ffffffffffffffffffffffff780.", ".087ffffffffffffffffffffffff780.",
    ".087ff9999999999999999999fff780.", ".087ffffffffffffffffffffffff780.",
    ".087ff9999999999999999fffffff780", ".087ffffffffffffffffffffffff780.",
    ".087ffffffffffffffffffffffff780.", ".087777777777777777777777777780.",
    ".088888888888888888888888888880.", ".088888888888888888888888888880.",
    ".088888877777777777777777888880.", ".088888877000077777777777888880.",
    ".088888877000077777777777888880.", ".088888877000077777777777888880.",
    ".088888877000077777777777888880.", ".088888877777777777777777888880.",
    ".000000000000000000000000000000.", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
};

// Fills the bar from the left edge up to current/total of the span; total must not be zero. The
// product is formed before the division so that the fraction is not lost: with cx = 600 and bx = 4
// the span is 581, and 24 of 79 gives 24 * 581 / 79 = 176, so the box runs from x = 10 to x = 186.
// With current at 0 both ends meet and a single column is drawn.
void Bar(HWND dlg, int current, int total, COLOR colour) {
    SWP pos{};
    const HPS hps = WinGetPS(dlg);
    WinQueryWindowPos(dlg, &pos);
    const LONG bx = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    // The heights follow the dialog's size and must use the same divisors as Frame. For cy = 350
    // the bar takes rows 51 to 70, and Frame's lines lie directly against it at 49 and 50 below
    // and at 71 and 72 above.
    const LONG yb = pos.cy / 7;
    const LONG yt = pos.cy / 5;
    const LONG span = pos.cx - 2 * bx - 11;
    POINTL p{bx + 6, yb + 1};
    GpiSetCurrentPosition(hps, &p);
    GpiSetColor(hps, colour);
    p = POINTL{current * span / total + bx + 6, yt};
    GpiBox(hps, DRO_FILL, &p, 0, 0);
    WinReleasePS(hps);
}

// Repaints from the outside in: outer border, sunken border, plain interior, then the four lines
// that edge the progress bar. The interior fill covers whatever was there, so the lines have to
// follow it, and so does the bar, which the WM_PAINT case draws after this returns.
void Frame(HWND dlg) {
    RECTL update{};
    SWP pos{};
    const HPS hps = WinBeginPaint(dlg, NULLHANDLE, &update);
    WinQueryWindowPos(dlg, &pos);
    const LONG bx = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    const LONG by = WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
    const LONG x1 = pos.cx - bx;
    const LONG y1 = pos.cy - WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    const RECTL outer{0, 0, pos.cx, pos.cy};
    WinDrawBorder(hps, &outer, static_cast<SHORT>(bx), static_cast<SHORT>(bx),
                  SYSCLR_ACTIVETITLETEXTBGND, SYSCLR_ACTIVETITLETEXTBGND, DB_STANDARD);
    // Six pixels of border on each side meet the fill below without a gap. With by = 4 the
    // border's bottom covers rows 3 to 8 and the fill starts at by + 5 = 9. On the right the
    // rectangle's edge x1 is exclusive, so the border takes x1 - 6 to x1 - 1 and the fill ends at
    // x1 - 7.
    const RECTL sunken{bx, by - 1, x1, y1};
    WinDrawBorder(hps, &sunken, 6, 6, CLR_DARKGRAY, CLR_WHITE, DB_DEPRESSED);
    POINTL p{bx + 6, by + 5};
    GpiSetCurrentPosition(hps, &p);
    GpiSetColor(hps, SYSCLR_DIALOGBACKGROUND);
    p = POINTL{x1 - 7, y1 - 7};
    GpiBox(hps, DRO_FILL, &p, 0, 0);
    const LONG yb = pos.cy / 7;
    const LONG yt = pos.cy / 5;
    // White pair below the bar, dark pair above it. Each line spans the same x range as the
    // interior fill, so it stops short of the sunken border.
    for (auto [colour, y] : {std::pair{CLR_WHITE, yb},
                             {CLR_WHITE, yb - 1},
                             {CLR_DARKGRAY, yt + 2},
                             {CLR_DARKGRAY, yt + 1}}) {
        GpiSetColor(hps, colour);
        p = POINTL{bx + 6, y};
        GpiSetCurrentPosition(hps, &p);
        p = POINTL{x1 - 7, y};
        GpiLine(hps, &p);
    }
    WinEndPaint(hps);
}

// Body of the worker thread. It gets its own anchor block and queue before it sends the first
// message, and gives them back in reverse order at the end. The list box is reached through
// messages, while the bar is drawn directly from here.
void Work(HWND dlg) {
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    auto log = [dlg](const std::string& line) {
        // Sent, not posted: the call returns after the list box has handled the message, so the
        // pointer into line is good for as long as it is needed. A posted message could outlive
        // the string.
        WinSendDlgItemMsg(dlg, kLog, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                          MPFROMP(line.c_str()));
        const USHORT n =
            SHORT1FROMMR(WinSendDlgItemMsg(dlg, kLog, LM_QUERYITEMCOUNT, nullptr, nullptr));
        WinSendDlgItemMsg(dlg, kLog, LM_SETTOPINDEX, MPFROMSHORT(n), nullptr);
    };
    log("KOVA -  Label:");
    log("Image for a 1474560 bytes diskette");
    log("Working... This may take some time");
    // Stops at 48 while the bar's total is 79, so the bar stays partly filled. The bar shows
    // cylinders completed, hence the minus one: the last call here draws 47 of 79. A log line
    // appears at 8, 16 and so on up to 48, six in total.
    for (gCylinder = 1; gCylinder <= 48; ++gCylinder) {
        Bar(dlg, gCylinder - 1, 79, CLR_GREEN);
        if (gCylinder % 8 == 0) log("cylinder " + std::to_string(gCylinder) + " written");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Posted so that the worker need not wait for the screenshot: the window thread takes it while
    // this thread clears up.
    WinPostMsg(dlg, WM_USER, nullptr, nullptr);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

MRESULT DemoProc(HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG: {
            // Number 100 is the icon that main registers, which is why registration has to precede
            // the dialog.
            WinSendMsg(dlg, WM_SETICON, MPFROMLONG(WinLoadPointer(HWND_DESKTOP, 0, 100)), nullptr);
            WinSendDlgItemMsg(dlg, 115, EM_SETTEXTLIMIT, MPFROMSHORT(12), nullptr);
            for (const char* d : {"A:", "B:"})
                WinSendDlgItemMsg(dlg, 113, LM_INSERTITEM,
                                  MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(d));
            // Selects the first drive by index, so it must follow the inserts.
            WinSendDlgItemMsg(dlg, 113, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
            // Comes last, once the controls are set up, because the worker starts writing to the
            // log at once. The null result leaves the initial focus to the window system.
            gWorker = std::thread(Work, dlg);
            return nullptr;
        }
        case WM_PAINT:
            Frame(dlg);
            // Frame has just filled over the bar, so it is drawn again from the worker's progress.
            // At 0 or 1 no cylinder is complete and there is nothing to restore.
            if (gCylinder > 1) Bar(dlg, gCylinder - 1, 79, CLR_GREEN);
            return nullptr;
        // The worker's signal that it has finished its steps. The outcome of the save becomes the
        // dialog's result, and through it the exit code of the program.
        case WM_USER: {
            const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
            const bool saved = shot.save(QString::fromLocal8Bit(gOut));
            std::printf("%s %dx%d -> %s\n", saved ? "saved" : "NOT saved", shot.width(),
                        shot.height(), gOut);
            WinDismissDlg(dlg, saved ? 0 : 1);
            return nullptr;
        }
        default:
            return WinDefDlgProc(dlg, msg, mp1, mp2);
    }
}

}  // namespace

// Exit codes: 0 when the screenshot was saved, 1 when the dialog ended with another result, 2 for
// a wrong number of arguments.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pmwin_demo OUT.png\n");
        return 2;
    }
    gOut = argv[1];
    // 100 serves both the window's icon and the "#100" control; 116 is used by the "#116" control.
    RegisterIconResource(100, 32, 32, kDiskette);
    RegisterIconResource(116, 32, 32, kDiskette);
    RegisterDialogResource(DlgTemplate{
        .id = kDialog,
        .title = "   KOVA - window system demonstration",
        .x = 32,
        .y = 40,
        .cx = 386,
        .cy = 186,
        .style = FS_BORDER | FS_TASKLIST | FS_ICON,
        .frameFlags =
            FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_BORDER | FCF_TASKLIST | FCF_ICON,
        .items = {
            {WC_STATIC, "Kova unpacker Version 3.05", 102, 63, 170, 261, 8,
             SS_TEXT | DT_CENTER | DT_TOP | WS_VISIBLE},
            {WC_STATIC, "Place a diskette in drive and press OK (diskette will be ERASED!)", 103,
             12, 156, 360, 8, SS_TEXT | DT_CENTER | DT_TOP | WS_VISIBLE},
            {WC_BUTTON, "OK", 1, 26, 4, 74, 14, Button | BS_DEFAULT},
            {WC_BUTTON, "Cancel", 2, 103, 4, 74, 14, Button | WS_DISABLED},
            {WC_BUTTON, "~Quit", 105, 180, 4, 74, 14, Button},
            {WC_BUTTON, "Help", 106, 299, 4, 74, 14, Button},
            {WC_STATIC, "Messages :", 107, 18, 140, 99, 8, Text},
            {WC_LISTBOX, "", kLog, 18, 78, 354, 56, LS_HORZSCROLL | WS_TABSTOP | WS_VISIBLE,
             "10.System Monospaced"},
            {WC_BUTTON, "Print ~Label", 104, 26, 53, 74, 14, Button},
            {WC_BUTTON, "Print ~References", 110, 103, 53, 74, 14, Button},
            {WC_BUTTON, "Print ~Messages", 111, 180, 53, 74, 14, Button},
            {WC_STATIC, "Output drive:", 112, 280, 137, 59, 8, Text},
            {WC_STATIC, "Enter Password:", 114, 26, 43, 79, 8, Text},
            {WC_ENTRYFIELD, "", 115, 105, 43, 102, 8,
             ES_LEFT | ES_UNREADABLE | ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP | WS_VISIBLE},
            {WC_LISTBOX, "", 113, 340, 137, 22, 20, WS_TABSTOP | WS_VISIBLE,
             "10.System Monospaced"},
            {WC_STATIC, "#100", 100, 299, 53, 16, 15, SS_ICON | WS_VISIBLE},
            {WC_STATIC, "#116", 116, 330, 53, 16, 15, SS_ICON | WS_VISIBLE},
        }});
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    // Does not return until the dialog is dismissed; DemoProc runs inside this call, on this
    // thread.
    const USHORT result = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, DemoProc, 0, kDialog, nullptr);
    // A std::thread still joinable at destruction would end the process. The test covers a dialog
    // that never reached WM_INITDLG, where no thread was started. Nothing tells Work to stop
    // early, so if the dialog is closed before then, this waits for it to run through.
    if (gWorker.joinable()) gWorker.join();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return result == 0 ? 0 : 1;
}
