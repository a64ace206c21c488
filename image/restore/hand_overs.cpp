/*
 * Carries the parser's progress out to the dialog, the log and the drive. LabelHandOver comes
 * first, once the label texts are complete; RestoreHandOver then holds the worker thread until the
 * user's OK, checks the held image, opens the drive and prepares the writer; after that FullTrack
 * writes one track per call. A nonzero answer stops the parser, and FirstError keeps the code from
 * which the end of the restore picks its message. StepTest runs before each round of the parser's
 * loop, so a cancel takes effect between tracks.
 */
#include "image/restore/hand_overs.h"

#include <cstdio>

#include "disk/drive_check.h"
#include "disk/drive_state.h"
#include "disk/track_writer.h"
#include "image/container.h"
#include "image/held_image.h"
#include "image/image_problem.h"
#include "image/message_table.h"
#include "image/password.h"
#include "image/record_parser.h"
#include "image/restore_state.h"
#include "image/result_codes.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/win/pmwin.h"
#include "pm/state/message_log.h"
#include "pm/state/progress_display.h"
#include "pm/state/restorer_state.h"
#include "pm/state/start_gate.h"
#include "print/print_request.h"

namespace os2 {

namespace {

// Dialog controls the hand-overs change.
constexpr USHORT IdOk = 1;
constexpr USHORT IdPrintLabel = 104;
constexpr USHORT IdPrintReferences = 110;
constexpr USHORT IdPrintMessages = 111;
constexpr USHORT IdPasswordPrompt = 114;
constexpr USHORT IdPasswordField = 115;

HWND Control(USHORT id) { return WinWindowFromID(DialogWindow, id); }

// The parser demands at least 4 label texts, so indexes 0 to 3 exist once the record is complete.
// Before that, or past the count, the answer is an empty string, and callers may look at its first
// character without a null test.
const char* LabelText(uint32_t index) {
    const image::TextTable& label = image::LabelRecord;
    if (!label.Texts || index >= label.Count || !label.Texts[index]) return "";
    return label.Texts[index];
}

// Posted, not sent: the worker goes on without waiting for the dialog to handle the command.
void PostCommand(USHORT command) {
    WinPostMsg(DialogWindow, WM_COMMAND, MPFROMSHORT(command), MPVOID());
}

}  // namespace

uint16_t ProgressCurrent() {
    return image::CurrentCylinder > 1 ? static_cast<uint16_t>(image::CurrentCylinder - 1) : 0;
}

// 80 cylinders give 79; while CylinderCount is still 0, the cast wraps -1 to 65535.
uint16_t ProgressTotal() { return static_cast<uint16_t>(image::CylinderCount - 1); }

uint16_t RestoreHandOvers::StepTest() {
    if (!CancelRequested) return 0;
    image::RestoreError = image::StoppedByUser;
    // Replaces an earlier code, unlike the failures below, so that a cancel is what the restore
    // ends with.
    image::FirstError = image::StoppedByUser;
    return image::StoppedByUser;
}

// The record's order differs from the print kinds: text 1 is the user message and text 2 the
// references, while kind 2 is the references and kind 3 the message. Text 3 is the password check
// text.
void RestoreHandOvers::LabelHandOver() {
    AppendLogLine(image::Message(image::MsgLabelHeading));
    AppendLogText(LabelText(0));
    AppendLogLine(image::Message(image::MsgUserMessageHeading));
    AppendLogText(LabelText(1));
    AppendLogLine(image::Message(image::MsgReferencesHeading));
    AppendLogText(LabelText(2));

    if (!*LabelText(0)) WinEnableWindow(Control(IdPrintLabel), FALSE);
    if (!*LabelText(1)) WinEnableWindow(Control(IdPrintMessages), FALSE);
    if (!*LabelText(2)) WinEnableWindow(Control(IdPrintReferences), FALSE);

    std::snprintf(TextBuffer, TextBufferSize, "Image for a %lu bytes diskette",
                  static_cast<unsigned long>(image::ImageBytes));
    AppendLogLine(TextBuffer);

    if (*LabelText(3) && !image::CheckTextUsable()) {
        // No password can match this check text: asking would never end.
        image::PasswordRequired = 1;
        // RestoreHandOver finds this before its wait and answers BadImage, so the restore ends
        // without an OK and without opening the drive.
        image::NoteProblem(image::ImageProblem::PasswordCheckDamaged);
    } else if (*LabelText(3)) {
        // This also holds back a quick start: RestoreHandOver posts the OK by itself only while
        // PasswordRequired is 0.
        image::PasswordRequired = 1;
        WinShowWindow(Control(IdPasswordPrompt), TRUE);
        WinShowWindow(Control(IdPasswordField), TRUE);
        WinEnableWindow(Control(IdOk), TRUE);
        WinSetFocus(HWND_DESKTOP, Control(IdPasswordField));
        AppendLogLine(image::Message(image::MsgPasswordPrompt));
    } else {
        image::BuildSubstitutionTable(nullptr);
        image::PasswordRequired = 0;
        // No button is needed here, since RestoreHandOver posts the OK itself.
        if (QuickStart) WinShowWindow(Control(IdOk), FALSE);
    }

    // An OK that came before this point was kept: hand it back to the dialog,
    // which now knows whether to check a password.
    if (LabelRecordKnown()) PostCommand(IdOk);
}

uint16_t RestoreHandOvers::RestoreHandOver() {
    if (image::Problem != image::ImageProblem::None) return image::BadImage;
    // The printouts start before the wait, so they do not depend on the user's OK.
    if (PrintLabelAtStart) StartPrint(PrintLabel, PrintTarget);
    if (PrintReferencesAtStart) StartPrint(PrintReferences, PrintTarget);
    if (PrintMessageAtStart) StartPrint(PrintMessage, PrintTarget);

    // Must come before the wait: this thread cannot post anything while it is blocked there.
    if (QuickStart && !image::PasswordRequired) PostCommand(IdOk);

    // A release that came before this wait is kept by the semaphore.
    image::LastResult = DosSemSetWait(StartSemaphore(), SEM_INDEFINITE_WAIT);

    // The password is known now: the data are checked as they will be
    // written before the drive is opened.
    if (const uint16_t code = image::CheckHeldChecksum()) {
        image::FirstError = code;
        return code;
    }

    image::LastResult = OpenTargetDrive(DriveName);
    // A copy, because LastResult changes with later system calls.
    const uint16_t opened = image::LastResult;
    switch (opened) {
        case 0:
            break;
        case image::NotReady:
            // No log line here: the end of the restore has a message of its own for this code.
            image::FirstError = image::NotReady;
            return image::NotReady;
        case ERROR_ACCESS_DENIED:
            // The device exists but this user may not write it.
            image::FirstError = opened;
            // Clearing bit 0x20 turns a lower-case drive letter into upper case: 'a' (0x61)
            // becomes 'A' (0x41).
            std::snprintf(TextBuffer, TextBufferSize,
                          "KOVA: no permission to write drive %c:; join the floppy group (the "
                          "disk group for a USB floppy drive) and log in again",
                          DriveName[0] & ~0x20);
            AppendLogLine(TextBuffer);
            return opened;
        case image::InvalidDrive:
        case image::WriteProtected:
        case image::SectorNotFound:
        case image::ReadFault:
        case image::GeneralFailure:
        case image::DiskChange:
        case image::NotRemovable:
        case image::NoSuchDrive:
            image::FirstError = opened;
            std::snprintf(TextBuffer, TextBufferSize, "%s Open drive error =%u",
                          image::MessagePrefix, static_cast<unsigned>(opened));
            AppendLogLine(TextBuffer);
            return opened;
        default:
            // A code not listed above does not stop the restore; the tracks are formatted as they
            // are written.
            image::FormatMode = 1;
            break;
    }

    // The parser refuses the image if TrackBuffer or TrackBytes is still unset after this
    // hand-over.
    const uint16_t prepared = WriteNextTrack(1);
    if (prepared != 0) {
        if (image::FirstError == 0) image::FirstError = prepared;
        return prepared;
    }
    return 0;
}

uint16_t RestoreHandOvers::FullTrack() {
    // TrackBuffer may point straight into the parser's chunk for the length of this call, so the
    // pointer must not be kept beyond it.
    const uint16_t written = WriteNextTrack(0);
    if (written != 0) {
        if (image::FirstError == 0) image::FirstError = written;
        return written;
    }
    // Drawn only after a successful write, so a failed track does not move the bar.
    DrawProgressBar(ProgressCurrent(), ProgressTotal(), 'W');
    return 0;
}

void RestoreHandOvers::ReportReadFailure(uint16_t code) { ReportSystemError(code, 82); }

}  // namespace os2
