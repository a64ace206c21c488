#include "image/restore/restore_worker.h"

#include <atomic>
#include <cstdio>

#include "disk/drive_check.h"
#include "disk/drive_state.h"
#include "disk/track_writer.h"
#include "image/checksum.h"
#include "image/container.h"
#include "image/held_image.h"
#include "image/image_problem.h"
#include "image/message_table.h"
#include "image/outcome.h"
#include "image/own_program.h"
#include "image/ports.h"
#include "image/restore/hand_overs.h"
#include "image/restore/own_file.h"
#include "image/restore_state.h"
#include "image/result_codes.h"
#include "platform/os2/win/pmwin.h"
#include "pm/state/message_log.h"
#include "pm/state/progress_display.h"
#include "pm/state/restorer_state.h"

namespace os2 {

ULONG DialogReadyWord = 0;

namespace {

constexpr USHORT IdCancel = 2;
constexpr USHORT IdQuit = 105;

OwnImageFile ImageFileHandle;
RestoreHandOvers HandOvers;

HWND Control(USHORT id) { return WinWindowFromID(DialogWindow, id); }

void EnableQuit() {
    const HWND quit = Control(IdQuit);
    WinEnableWindow(quit, TRUE);
    WinInvalidateRect(quit, nullptr, FALSE);
}

// Puts the drive back in order and tells the user how the restore ended.
void EndOfRestore() {
    // A drive that never opened: a refusal of the open has had its line.
    const bool openRefused = DriveHandle == 0;
    if (image::DriveParamsChanged) {
        ReportSystemError(SetDriveParams(1, DriveDefaultParams), 12);
        ReportSystemError(SetDriveParams(0, DriveDefaultParams), 14);
        image::DriveParamsChanged = 0;
    }
    FreeTrackBuffers();
    if (DriveLocked) ReleaseDrive();

    const uint16_t verdict = image::SettleOutcome();
    // The data were checked before the first track: a difference now is in
    // what was written, not in the image.
    if (verdict == image::StoppedByUser && !CancelRequested && image::WriteComplete &&
        image::StoredChecksum != image::ComputedChecksum)
        image::NoteProblem(image::ImageProblem::WrittenDataDiffer);

    if (!CancelRequested && image::WriteComplete) {
        image::FormatImageText(TextBuffer, TextBufferSize, image::Message(image::MsgChecksumLine),
                               "sXX", image::MessagePrefix, unsigned{image::StoredChecksum},
                               unsigned{image::ComputedChecksum});
        AppendLogLine(TextBuffer);
    }

    if (verdict == 0) {
        DosBeep(100, 100);
        DosBeep(200, 100);
        AppendLogLine(image::Message(image::MsgSuccess));
    } else if (image::Problem != image::ImageProblem::None) {
        // The image's own texts may be what is damaged: the program's own line.
        std::snprintf(TextBuffer, TextBufferSize, "KOVA: %s", image::ProblemText(image::Problem));
        AppendLogLine(TextBuffer);
        std::fprintf(stderr, "%s\n", TextBuffer);
        DrawProgressBar(50, 100, 'E');
        DosBeep(100, 100);
        DosBeep(50, 300);
        WinPostMsg(DialogWindow, WM_COMMAND, MPFROMSHORT(ShowProblemCommand), MPVOID());
    } else if (image::FirstError == ERROR_ACCESS_DENIED && openRefused) {
        // The refused open has said what to do; no diskette text applies.
        DrawProgressBar(50, 100, 'E');
        DosBeep(100, 100);
        DosBeep(50, 300);
    } else {
        uint16_t message = image::MsgWriteError;
        if (CancelRequested) message = image::MsgInterrupted;
        else if (image::FirstError == image::WriteProtected) message = image::MsgWriteProtected;
        else if (image::FirstError == image::NotReady) message = image::MsgNotReady;
        AppendLogLine(image::Message(message));
        if (!CancelRequested) LogDriveCodeLine(image::FirstError);
        DrawProgressBar(50, 100, 'E');
        DosBeep(100, 100);
        DosBeep(50, 300);
    }

    WinEnableWindow(Control(IdCancel), FALSE);
    ImageFileHandle.Close();
    image::ImageFile = nullptr;

    // The drive is back in order: a Quit from here on ends the program at once.
    RestoreRunning = 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (CloseRequested) {
        std::fprintf(stderr, "KOVA: stopped; the diskette in drive %c: is incomplete\n",
                     DriveName[0] & ~0x20);
        WinPostMsg(DialogWindow, WM_COMMAND, MPFROMSHORT(IdQuit), MPVOID());
        return;
    }

    // A negative delay is taken as no quitting by itself.
    if (DriveGivenOnCommandLine && QuickStart && QuitDelay > 0 && verdict == 0) {
        DosSleep(static_cast<ULONG>(QuitDelay) * 1000u);
        WinPostMsg(DialogWindow, WM_COMMAND, MPFROMSHORT(IdQuit), MPVOID());
    }
}

// Everything up to the end of the restore; false when the worker ends at once.
bool Restore() {
    image::FirstError = 0;
    const char* programName = ArgumentCount > 0 && Arguments[0] ? Arguments[0] : "";
    const bool named = OwnFileNameFor(programName, OwnFileName, OwnFileNameSize);

    // The name as given, else the running program's file whatever name it
    // was started under.
    image::LastResult = named ? ImageFileHandle.Open(OwnFileName) : ERROR_FILENAME_EXCED_RANGE;
    if (image::LastResult != 0 && ImageFileHandle.Open(image::RunningProgramFile()) == 0)
        image::LastResult = 0;
    if (image::LastResult != 0) {
        std::snprintf(TextBuffer, TextBufferSize, "KOVA: can't open %s",
                      named ? OwnFileName : programName);
        AppendLogLine(TextBuffer);
        image::FirstError = image::OwnFileNotOpened;
        return false;
    }
    image::ImageFile = &ImageFileHandle;
    image::FrontEnd = &HandOvers;

    const image::HeaderResult header = image::ReadImageHeader();
    if (header != image::HeaderResult::Read) {
        image::FirstError = image::RestoreError = header == image::HeaderResult::WrongPosition
                                                      ? uint16_t{image::SeekMissedImage}
                                                      : image::LastResult;
        EnableQuit();
        EndOfRestore();
        return true;
    }

    image::ComputedChecksum = 0;
    image::CurrentHead = 0;
    image::CurrentCylinder = 0;
    // The whole image is inflated and checked before the parser's points run;
    // the hand-over checks the checksum before the drive is opened.
    uint16_t result = image::HoldWholeImage();
    if (result == 0) result = image::ParseHeldImage();
    image::ReleaseHeldImage();
    image::LastResult = result;
    if (image::FirstError == image::NotReady) image::RestoreError = image::NotReady;
    if (result != 0 && image::FirstError == 0) image::FirstError = result;
    EnableQuit();

    EndOfRestore();
    return true;
}

}  // namespace

void RestoreWorker(void*) {
    const HAB anchor = WinInitialize(0);
    const HMQ queue = WinCreateMsgQueue(anchor, 0);

    // The dialog stores DialogWindow first thing when it starts; wait for it
    // so that no message of the worker goes to a log that does not exist yet.
    DosSemSetWait(DialogReady(), SEM_INDEFINITE_WAIT);

    if (Restore()) RestoreRunning = 0;

    WinDestroyMsgQueue(queue);
    WinTerminate(anchor);
}

}  // namespace os2
