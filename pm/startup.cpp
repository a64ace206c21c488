#include "pm/startup.h"

#include <cstdlib>

#include "image/restore/restore_worker.h"
#include "image/restore_state.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/win/pmwin.h"
#include "pm/command_line.h"
#include "pm/main_dialog.h"
#include "pm/print_target.h"
#include "pm/resources.h"
#include "pm/state/restorer_state.h"
#include "print/print_request.h"

namespace os2 {

namespace {

void ApplyOptions(const CommandLineOptions& options) {
    image::FormatMode = options.FormatMode;
    QuickStart = options.QuickStart;
    QuitDelay = options.QuitDelay;
    PrintLabelAtStart = options.PrintLabelAtStart;
    PrintReferencesAtStart = options.PrintReferencesAtStart;
    PrintMessageAtStart = options.PrintMessageAtStart;
    PrinterPort = options.PrinterPort;
    PrintFile = options.PrintFile;
    DriveName[0] = options.DriveName[0];
    DriveName[1] = options.DriveName[1];
    DriveName[2] = '\0';
    DriveGivenOnCommandLine = options.DriveGivenOnCommandLine;
}

}  // namespace

int RunRestorer(int argc, char** argv) {
    ArgumentCount = argc;
    Arguments = argv;
    PrinterPort = 0;
    FindTarget = FindPrintTarget;
    if (!TextBuffer) TextBuffer = static_cast<char*>(std::calloc(TextBufferSize, 1));
    if (!TextBuffer) return ERROR_NOT_ENOUGH_MEMORY;

    CommandLineOptions options;
    ParseCommandLine(argc, argv, options);
    ApplyOptions(options);

    // The window system comes up on this thread before the worker registers
    // with it; the worker then waits for the dialog before its first message.
    const HAB anchor = WinInitialize(0);
    const HMQ queue = WinCreateMsgQueue(anchor, 0);
    RegisterRestorerResources();
    static unsigned char workerStack[RestoreWorkerStackSize];
    _beginthread(RestoreWorker, workerStack, RestoreWorkerStackSize, nullptr);

    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, MainDialogProc, 0, MainDialogId, nullptr);

    // The tables of the image stay: the worker may still be reading them
    // when the process ends.
    WinDestroyMsgQueue(queue);
    WinTerminate(anchor);
    if (StopExitCode != 0) return StopExitCode;
    return image::FirstError | CancelRequested;
}

}  // namespace os2

int Os2Main(int argc, char** argv) {
    DosExit(EXIT_PROCESS, static_cast<USHORT>(os2::RunRestorer(argc, argv)));
}
