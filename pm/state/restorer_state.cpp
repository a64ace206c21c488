/*
 * Defines the state shared by the dialog, the worker and printing, with the same start values in
 * the definitions and in ResetRestorerState, so a changed default must be changed in both. The
 * last progress bar is reached only through its two accessors.
 */
#include "pm/state/restorer_state.h"

#include <mutex>

#include "pm/state/start_gate.h"

namespace os2 {

uint16_t QuickStart = 0;
int16_t QuitDelay = 5;
uint16_t PrintLabelAtStart = 0;
uint16_t PrintReferencesAtStart = 0;
uint16_t PrintMessageAtStart = 0;
char PrinterPort = 0;
const char* PrintFile = nullptr;
char DriveName[3] = {'a', ':', '\0'};
uint16_t DriveGivenOnCommandLine = 0;
int ArgumentCount = 0;
char** Arguments = nullptr;
std::atomic<uint16_t> CancelRequested = 0;
std::atomic<uint16_t> RestoreRunning = 0;
std::atomic<uint16_t> CloseRequested = 0;
std::atomic<int> StopExitCode = 0;
ULONG StartSemaphoreWord = 0;
std::atomic<HWND> DialogWindow = 0;
HPOINTER AppIcon = 0;
char* TextBuffer = nullptr;

namespace {

// One lock covers all three fields, so a reader cannot pair the Current of one bar with the Total
// of another.
std::mutex lastBarMutex;
ProgressBarState lastBar;

}  // namespace

ProgressBarState LastProgressBar() {
    std::lock_guard lock(lastBarMutex);
    return lastBar;
}

void NoteProgressBar(ProgressBarState bar) {
    std::lock_guard lock(lastBarMutex);
    lastBar = bar;
}

// The fields are reset one after another, not as one step, so no other thread should be using them
// meanwhile.
void ResetRestorerState() {
    QuickStart = 0;
    QuitDelay = 5;
    PrintLabelAtStart = PrintReferencesAtStart = PrintMessageAtStart = 0;
    PrinterPort = 0;
    PrintFile = nullptr;
    DriveName[0] = 'a';
    DriveName[1] = ':';
    DriveName[2] = '\0';
    DriveGivenOnCommandLine = 0;
    ArgumentCount = 0;
    Arguments = nullptr;
    CancelRequested = 0;
    RestoreRunning = 0;
    CloseRequested = 0;
    StopExitCode = 0;
    StartSemaphoreWord = 0;
    DialogWindow = 0;
    AppIcon = 0;
    ResetStartGate();
    NoteProgressBar({});
}

}  // namespace os2
