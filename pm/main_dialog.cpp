#include "pm/main_dialog.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "disk/drive_list.h"
#include "image/image_problem.h"
#include "image/message_table.h"
#include "image/password.h"
#include "image/restore/restore_worker.h"
#include "image/restore_state.h"
#include "platform/os2/doscalls.h"
#include "pm/confirm_dialog.h"
#include "pm/problem_box.h"
#include "pm/resources.h"
#include "pm/state/message_log.h"
#include "pm/state/progress_display.h"
#include "pm/state/restorer_state.h"
#include "pm/state/start_gate.h"
#include "pm/system_menu.h"
#include "print/print_request.h"

namespace os2 {

uint16_t DialogMinimized = 0;

namespace {

HWND Control(USHORT id) { return WinWindowFromID(DialogWindow, id); }

// Set once OK has released the worker; a second OK that was already queued
// (a posted OK and a click) must not run the password step again while the
// worker reads the program's own file.
bool WorkerReleased = false;

// The image problem's line as the log shows it.
const char* ProblemLine() {
    static char line[160];
    std::snprintf(line, sizeof line, "KOVA: %s", image::ProblemText(image::Problem));
    return line;
}

void InitDialog(HWND dialog) {
    DialogWindow = dialog;
    CenterWindow(dialog);
    DosSleep(500);
    AppIcon = WinLoadPointer(HWND_DESKTOP, 0, DisketteIconId);
    WinSendMsg(dialog, WM_SETICON, MPFROMLONG(AppIcon), MPVOID());
    TrimSystemMenu(dialog);
    WinQueryWindowPos(dialog, &DialogPos);
    WinSendDlgItemMsg(dialog, IdPasswordField, EM_SETTEXTLIMIT, MPFROMSHORT(12), MPVOID());
    WinShowWindow(Control(IdPasswordPrompt), FALSE);
    WinShowWindow(Control(IdPasswordField), FALSE);

    SizeBorderWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    SizeBorderHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
    TitleBarHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    ProgressArea[0] = POINTL{SizeBorderWidth, SizeBorderHeight};
    ProgressArea[1] = POINTL{DialogPos.cx - SizeBorderWidth, DialogPos.cy - TitleBarHeight};

    if (DriveGivenOnCommandLine) {
        WinShowWindow(Control(IdDriveList), FALSE);
        WinShowWindow(Control(IdDriveLabel), FALSE);
    } else {
        ListDisketteDrives();
    }
    WinEnableWindow(Control(IdCancel), FALSE);
    RestoreRunning = 0;

    // The worker has waited for the dialog; from here on it may log.
    DosSemClear(DialogReady());
}

// The password step of OK; the worker is released when it passes.
void OkCommand() {
    if (WorkerReleased) return;
    // Before the label record is complete it is not known whether a password
    // is needed: the OK is kept and comes back once it is known.
    if (!TakeOkNow()) return;

    AppendLogLine(image::Message(image::MsgWorking));
    if (image::PasswordRequired) {
        char typed[image::MaxPasswordLength + 1] = {};
        WinQueryWindowText(Control(IdPasswordField), sizeof typed, typed);
        const bool right = image::CheckPassword(typed);
        // The typed text and its decoded check are kept no longer than the
        // check needs.
        std::memset(typed, 0, sizeof typed);
        std::memset(image::PasswordText, 0, sizeof image::PasswordText);
        std::memset(image::DecodedCheck, 0, sizeof image::DecodedCheck);
        if (!right) {
            AppendLogLine(image::Message(image::MsgInvalidPassword));
            return;
        }
    } else {
        image::BuildSubstitutionTable(nullptr);
    }

    // The field has done its work: the password does not stay in the window.
    if (image::PasswordRequired) WinSetWindowText(Control(IdPasswordField), "");
    WorkerReleased = true;
    // The controls are set before the worker goes: a short restore may end
    // (and clear RestoreRunning, disable Cancel) before this handler would.
    RestoreRunning = 1;
    WinEnableWindow(Control(IdCancel), TRUE);
    WinEnableWindow(Control(IdOk), FALSE);
    WinEnableWindow(Control(IdQuit), FALSE);
    DosSemClear(StartSemaphore());
}

// Stops the restore without a question, as a confirmed Cancel does; the
// worker puts the drive back and then posts Quit, which ends the dialog.
void StopAndQuitOnceTheDriveIsBack() {
    CloseRequested = 1;
    CancelRequested = 1;
    WinEnableWindow(Control(IdCancel), FALSE);
    WinEnableWindow(Control(IdQuit), FALSE);
}

// Every way out during a restore goes through the worker's end, which gives
// the drive its parameters back, unlocks and closes it.
void QuitCommand(HWND dialog) {
    if (RestoreRunning) {
        StopAndQuitOnceTheDriveIsBack();
        // The worker clears RestoreRunning before it looks at CloseRequested:
        // one of the two sides sees the other's store, so the Quit is never lost.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (RestoreRunning) return;
    }
    WinDestroyPointer(AppIcon);
    WinDismissDlg(dialog, 0);
}

// The title bar's Close, Alt+F4 and the system menu's Close, as on any desktop: Quit while
// nothing is being written; during a restore the question of Cancel first, and on Yes the
// way out Quit takes (the drive is put back before the window goes).
void CloseCommand(HWND dialog) {
    static bool asking = false;
    if (RestoreRunning && !CancelRequested) {
        if (asking) return;
        asking = true;
        const bool stop = AskConfirmation(DialogWindow, ConfirmStopWriting) == 1;
        asking = false;
        if (!stop) return;
    }
    QuitCommand(dialog);
}

void CancelCommand() {
    if (!RestoreRunning) return;
    if (AskConfirmation(DialogWindow, ConfirmStopWriting) != 1) return;
    // The restore may have ended while the question was open: then there is
    // nothing left to stop.
    if (!RestoreRunning) return;
    CancelRequested = 1;
    WinEnableWindow(Control(IdQuit), TRUE);
    WinEnableWindow(Control(IdCancel), FALSE);
}

MRESULT Command(HWND dialog, USHORT message, MPARAM mp1, MPARAM mp2) {
    switch (SHORT1FROMMP(mp1)) {
        case IdOk:
            OkCommand();
            break;
        case IdCancel:
            CancelCommand();
            break;
        case IdPrintLabel:
            StartPrint(PrintLabel, PrintTarget);
            break;
        case IdPrintReferences:
            StartPrint(PrintReferences, PrintTarget);
            break;
        case IdPrintMessages:
            StartPrint(PrintMessage, PrintTarget);
            break;
        case IdQuit:
            QuitCommand(dialog);
            break;
        case IdHelp:
            ShowHelp();
            break;
        case ShowProblemCommand:
            ShowProblem(dialog, ProblemLine());
            break;
        default:
            return WinDefDlgProc(dialog, message, mp1, mp2);
    }
    return MRFROMSHORT(0);
}

void DriveChosen(HWND dialog, MPARAM mp1) {
    const USHORT code = SHORT2FROMMP(mp1);
    if (SHORT1FROMMP(mp1) != IdDriveList || (code != LN_SELECT && code != LN_SETFOCUS)) return;
    // The worker reads DriveName once OK has released it; a later choice has
    // no effect on the running restore, so it is not taken at all.
    if (WorkerReleased) return;
    const SHORT selected = static_cast<SHORT>(
        SHORT1FROMMR(WinSendDlgItemMsg(dialog, IdDriveList, LM_QUERYSELECTION,
                                       MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID())));
    if (selected < 0) return;
    char chosen[3] = {};
    WinSendDlgItemMsg(dialog, IdDriveList, LM_QUERYITEMTEXT,
                      MPFROM2SHORT(static_cast<USHORT>(selected), 3), MPFROMP(chosen));
    std::memcpy(DriveName, chosen, sizeof chosen);
}

// Set by the dialog's first paint.
bool DialogPainted = false;

// Enter presses OK wherever the focus is, as in a desktop dialog: also in the log and the
// drive list, which take Enter as their own (LN_ENTER) and would keep it from the default
// button. A double click gives the same notification without the key, and starts nothing.
void EnterInAList(HWND dialog, MPARAM mp1) {
    const USHORT id = SHORT1FROMMP(mp1);
    if (SHORT2FROMMP(mp1) != LN_ENTER || (id != IdMessageLog && id != IdDriveList)) return;
    const bool enter = (WinGetKeyState(HWND_DESKTOP, VK_NEWLINE) & 0x8000) != 0 ||
                       (WinGetKeyState(HWND_DESKTOP, VK_ENTER) & 0x8000) != 0;
    const HWND ok = WinWindowFromID(dialog, IdOk);
    if (enter && WinIsWindowVisible(ok)) WinSendMsg(ok, BM_CLICK, MPVOID(), MPVOID());
}

void Paint(HWND dialog) {
    RECTL update{};
    const HPS hps = WinBeginPaint(dialog, 0, &update);
    WinQueryWindowPos(dialog, &DialogPos);
    DrawProgressFrame(dialog, hps, ProgressArea[0], ProgressArea[1], SYSCLR_DIALOGBACKGROUND);
    // The first paint may come after the worker has drawn (a failure at once with /Q, on a
    // display that shows the window late): it shows that bar, red or green, as it was.
    const ProgressBarState last = LastProgressBar();
    if (!DialogPainted && last.Kind != 0) {
        DrawProgressBar(last.Current, last.Total, last.Kind);
    } else {
        const uint16_t current =
            image::CurrentCylinder > 1 ? static_cast<uint16_t>(image::CurrentCylinder - 1) : 0;
        DrawProgressBar(current, static_cast<uint16_t>(image::CylinderCount - 1), 'W');
    }
    DialogPainted = true;
    WinEndPaint(hps);
}

}  // namespace

MRESULT MainDialogProc(HWND dialog, USHORT message, MPARAM mp1, MPARAM mp2) {
    switch (message) {
        case WM_INITDLG:
            InitDialog(dialog);
            return MRFROMSHORT(0);
        case WM_COMMAND:
            return Command(dialog, message, mp1, mp2);
        case WM_CLOSE:
            CloseCommand(dialog);
            return MRFROMSHORT(0);
        case WM_CONTROL:
            DriveChosen(dialog, mp1);
            EnterInAList(dialog, mp1);
            return MRFROMSHORT(0);
        case WM_MINMAXFRAME: {
            const auto* position = static_cast<const SWP*>(PVOIDFROMMP(mp1));
            DialogMinimized = position && (position->fs & SWP_MINIMIZE) ? 1 : 0;
            return MRFROMSHORT(0);
        }
        case WM_PAINT:
            if (DialogMinimized) break;
            Paint(dialog);
            return MRFROMSHORT(0);
        default:
            break;
    }
    return WinDefDlgProc(dialog, message, mp1, mp2);
}

void QuitFromOutside(int exitCode) {
    StopExitCode = exitCode;
    // Until the dialog exists the worker waits for it: no drive is touched yet.
    if (!DialogWindow) DosExit(EXIT_PROCESS, static_cast<USHORT>(exitCode));
    WinPostMsg(DialogWindow, WM_COMMAND, MPFROMSHORT(IdQuit), MPVOID());
}

void CenterWindow(HWND window) {
    const LONG screenWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    RECTL own{};
    WinQueryWindowRect(window, &own);
    WinSetWindowPos(window, HWND_TOP, static_cast<SHORT>((screenWidth - own.xRight) / 2),
                    static_cast<SHORT>((screenHeight - own.yTop) / 2), 0, 0,
                    SWP_MOVE | SWP_ACTIVATE);
}

void ShowHelp() {
    // Before the message table is complete there is no help to show yet.
    if (!LabelRecordIsKnown()) return;
    image::CopyMessageOver(image::MsgHelpFormat, image::MsgHelpFormatShort);
    for (uint16_t index = image::MsgHelpFirst; index <= image::MsgHelpLast; ++index)
        AppendLogLine(image::Message(index));
}

}  // namespace os2
