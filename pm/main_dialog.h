// The restorer's only window (dialog 100): the message log, the drive list,
// the password field, OK / Cancel / Quit / Help, the three print buttons and
// the progress display. Runs modally on the main thread; other threads reach
// it only through DialogWindow.
#pragma once

#include <cstdint>

#include "platform/os2/win/pmwin.h"

namespace os2 {

// Control ids of the main dialog.
enum MainDialogControl : USHORT {
    IdOk = 1,
    IdCancel = 2,
    IdMessageLog = 101,
    IdBanner = 102,
    IdInstruction = 103,
    IdPrintLabel = 104,
    IdQuit = 105,
    IdHelp = 106,
    IdMessagesLabel = 107,
    IdPrintReferences = 110,
    IdPrintMessages = 111,
    IdDriveLabel = 112,
    IdDriveList = 113,
    IdPasswordPrompt = 114,
    IdPasswordField = 115,
};

extern uint16_t DialogMinimized;

MRESULT MainDialogProc(HWND dialog, USHORT message, MPARAM mp1, MPARAM mp2);

// A stop asked for from outside the window, on any thread (a stop signal):
// the restorer quits as by Quit, which during a restore waits until the drive
// is put back, and ends with `exitCode`.
void QuitFromOutside(int exitCode);

// Moves a window to the middle of the screen and activates it.
void CenterWindow(HWND window);

// Appends the usage texts 11 to 22 to the log, with text 24 in the place of 14.
void ShowHelp();

}  // namespace os2
