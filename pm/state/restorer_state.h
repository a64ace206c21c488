// Process-wide state of the window restorer: the command-line choices, the
// dialog's handles and the flags the dialog shares with the restore worker.
// The state of the restore itself is in image/restore_state.h. This state, the
// start gate and the message log form the library below the dialogs, the
// pipeline, the diskette writer and printing, which all share it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/os2/doscalls.h"
#include "platform/os2/win/pmwin.h"

namespace os2 {

// Command-line choices (set at start-up, read afterwards).
extern uint16_t QuickStart;  // start without OK when no password is needed
extern int16_t QuitDelay;    // seconds before quitting by itself
extern uint16_t PrintLabelAtStart;
extern uint16_t PrintReferencesAtStart;
extern uint16_t PrintMessageAtStart;
extern char PrinterPort;       // '1' to '3', or 0
extern const char* PrintFile;  // a file to append to, or null
extern char DriveName[3];      // letter, ':' and NUL; "a:" at start
extern uint16_t DriveGivenOnCommandLine;

// The argument vector, kept for the worker (its first element names the
// program's own file).
extern int ArgumentCount;
extern char** Arguments;

// Flags shared between the dialog and the worker: atomic, since one thread
// writes them while the other reads.
extern std::atomic<uint16_t> CancelRequested;  // the user confirmed stopping
extern std::atomic<uint16_t> RestoreRunning;   // OK accepted and the worker not ended
extern std::atomic<uint16_t> CloseRequested;   // the window was closed during the restore
// The exit code a stop from outside the window asked for (a stop signal), or 0.
extern std::atomic<int> StopExitCode;

// The command the worker posts to the dialog when the image cannot be
// restored: the dialog shows image::Problem in a box of its own.
inline constexpr USHORT ShowProblemCommand = 130;

// The RAM semaphore that releases the worker after OK; StartSemaphore is its
// handle.
extern ULONG StartSemaphoreWord;
inline HSEM StartSemaphore() { return &StartSemaphoreWord; }

// Handles the dialog sets when it starts; every thread reaches the user
// through DialogWindow (0 until the dialog exists), so it is atomic.
extern std::atomic<HWND> DialogWindow;
extern HPOINTER AppIcon;

// Scratch area for formatted lines, allocated at start-up.
inline constexpr std::size_t TextBufferSize = 32765;
extern char* TextBuffer;

// Puts every value above back to its start value and resets the start gate,
// for tests. TextBuffer stays allocated.
void ResetRestorerState();

// The last bar of the progress display drawn (kind 0 before the first, 'W' green, 'E'
// red): the dialog's first paint draws it again, since a display may show the window only
// after the worker has drawn on it (an immediate failure's red bar with /Q). Any thread.
struct ProgressBarState {
    uint16_t Current = 0;
    uint16_t Total = 0;
    char Kind = 0;
};
ProgressBarState LastProgressBar();
void NoteProgressBar(ProgressBarState bar);

}  // namespace os2
