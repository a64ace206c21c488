/*
 * Runs a restore from the program's own file to a diskette or an image file. RunRestore opens the
 * file, reads the header and has the image inflated and parsed; the parser calls back into
 * DosFrontEnd, which shows the label, asks for the password and the diskette, and writes each full
 * track. State is shared through the image namespace's globals, where FirstError keeps the
 * earliest failure. EndOfRestore then settles the outcome, and has to run after the parse and
 * before RunRestore returns FirstError.
 */
#include "dos/restore_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/console_dialogue.h"
#include "dos/conversion_file.h"
#include "dos/dos_state.h"
#include "dos/drive_access.h"
#include "dos/runtime.h"
#include "dos/track_writer.h"
#include "image/checksum.h"
#include "image/container.h"
#include "image/device_params.h"
#include "image/held_image.h"
#include "image/image_problem.h"
#include "image/message_table.h"
#include "image/outcome.h"
#include "image/own_program.h"
#include "image/password.h"
#include "image/ports.h"
#include "image/record_parser.h"
#include "image/restore_state.h"
#include "image/result_codes.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/interrupts.h"

namespace dos {

char OwnFileName[255];

namespace {

// The program's own file through the DOS file services.
class DosImageFile final : public image::ImageSource {
public:
    // The object does not own the handle: it has no destructor that closes it, so RunRestore calls
    // Close itself.
    explicit DosImageFile(uint16_t handle) : handle_(handle) {}

    // Returns 0 or the DOS error code. On failure AX holds that code and not a count, so got is
    // set to 0.
    uint16_t Read(void* buffer, uint16_t length, uint16_t& got) override {
        Registers r;
        r.AX = 0x3F00;
        r.BX = handle_;
        r.CX = length;
        const FarAddress a = LendBuffer(buffer, length);
        r.DS = SegmentOf(a);
        r.DX = OffsetOf(a);
        Int21h(r);
        // The core's buffers are lent for the call only: it frees them
        // without knowing of loans.
        ReturnBuffer(buffer);
        got = r.Carry ? 0 : r.AX;
        return r.Carry ? r.AX : 0;
    }

    // The low byte of method is DOS's origin: 0 the start, 1 the current position, 2 the end. On
    // failure position is left untouched.
    uint16_t Seek(int32_t distance, uint16_t method, uint32_t& position) override {
        Registers r;
        r.AX = static_cast<uint16_t>(0x4200 | (method & 0xFF));
        r.BX = handle_;
        // The signed distance is split into CX:DX by its bit pattern: -2 becomes FFFFh and FFFEh.
        r.CX = static_cast<uint16_t>(static_cast<uint32_t>(distance) >> 16);
        r.DX = static_cast<uint16_t>(distance);
        Int21h(r);
        if (r.Carry) return r.AX;
        // DOS returns the new position in DX:AX, so DX 0001h with AX 0200h is 10200h.
        position = (static_cast<uint32_t>(r.DX) << 16) | r.AX;
        return 0;
    }

    void Close() {
        Registers r;
        r.AX = 0x3E00;
        r.BX = handle_;
        Int21h(r);
    }

private:
    uint16_t handle_;
};

// Gives an empty string for a missing table, index or text, so callers can print or test the
// result without a null check.
const char* LabelText(uint16_t index) {
    const image::TextTable& t = image::LabelRecord;
    if (!t.Texts || index >= t.Count || !t.Texts[index]) return "";
    return t.Texts[index];
}

// Text 3 of the label record is the password check text; when it is empty no password is asked
// for, and the substitution table is built without one.
void AskForPassword() {
    const char* check = LabelText(3);
    if (static_cast<uint8_t>(check[0]) == 0) {
        image::PasswordRequired = 0;
        image::BuildSubstitutionTable(nullptr);
        return;
    }
    image::PasswordRequired = 1;
    // A check text no password can match would ask for ever.
    if (!image::CheckTextUsable()) {
        // Only noted here, since this function returns no code: RestoreHandOver sees the problem
        // and ends with BadImage before anything is written.
        image::NoteProblem(image::ImageProblem::PasswordCheckDamaged);
        return;
    }
    // Only a matching password leaves this loop by return; there is no limit on attempts.
    for (;;) {
        RtPuts(StdOut, image::Message(image::MsgPasswordPrompt));
        // Zeroed and declared inside the loop, so each attempt starts from an empty buffer.
        char typed[image::MaxPasswordLength + 1] = {};
        ReadPassword(typed, sizeof typed);
        // CheckPassword upper-cases the text into PasswordText, builds the
        // table from it and compares the decoded check text.
        image::UpperCasePassword(typed);
        RtPuts(StdOut, image::Message(image::MsgWorking));
        if (image::CheckPassword(typed)) return;
        RtPuts(StdOut, image::Message(image::MsgInvalidPasswordDos));
    }
}

// The console at the parser's front-end points.
class DosFrontEnd final : public image::ParserFrontEnd {
public:
    uint16_t StepTest() override { return 0; }

    // For a help request the nonzero result stops the parse here, before the label is shown or a
    // password asked for.
    uint16_t LabelRecordStart() override {
        ShowBanner();
        if (HelpRequested) {
            ShowUsage();
            return image::StoppedByUser;
        }
        return 0;
    }

    // Texts are shown and printed in the order label, references, message, which is table order 0,
    // 2, 1.
    void LabelHandOver() override {
        const struct {
            uint16_t Heading;
            uint16_t Text;
        } shown[] = {{image::MsgLabelHeading, 0},
                     {image::MsgReferencesHeading, 2},
                     {image::MsgUserMessageHeading, 1}};
        for (const auto& s : shown) {
            RtPrintf(StdOut, "\n%s", image::Message(s.Heading));
            RtPrintf(StdOut, "\n%s", LabelText(s.Text));
        }
        AskForPassword();
        if (PrintLabelAtStart) PrintText(PrintLabel);
        if (PrintReferencesAtStart) PrintText(PrintReferences);
        if (PrintMessageAtStart) PrintText(PrintMessage);
    }

    // Prepares the output, and a nonzero result stops the restore. The order matters: image
    // problems and the checksum are settled before the user is asked for a diskette or a track is
    // written.
    uint16_t RestoreHandOver() override {
        if (image::Problem != image::ImageProblem::None) return image::BadImage;
        // The password is known now: the data are checked as they will be
        // written, before the diskette is asked for or the file written.
        if (const uint16_t code = image::CheckHeldChecksum()) return code;
        if (ConversionFile) {
            // Starts the sum afresh, so that FullTrack computes it over the tracks written to the
            // file.
            image::ResetChecksum();
            // For example, 512 bytes by 18 sectors give 9216. A product of 0 allocates nothing and
            // ends as NotEnoughMemory.
            image::TrackBytes =
                static_cast<uint16_t>(image::BytesPerSector * image::SectorsPerTrack);
            image::TrackBuffer =
                image::TrackBytes ? static_cast<uint8_t*>(std::malloc(image::TrackBytes)) : nullptr;
            if (!image::TrackBuffer) return image::NotEnoughMemory;
            return 0;
        }
        if (AskForDiskette() == DisketteAnswer::Stop) return image::StoppedByUser;
        image::LastResult = CheckTargetDrive(DriveName);
        // These two results end the restore, as no diskette can be written there. Any other
        // nonzero result carries on with formatting switched on.
        if (image::LastResult == image::NotRemovable || image::LastResult == image::NoSuchDrive) {
            image::FirstError = image::LastResult;
            return image::LastResult;
        }
        if (image::LastResult != 0) image::FormatMode = 1;
        const uint16_t code = WriteNextTrack(1);
        if (code != 0) {
            // An error already recorded deeper down is kept, since it is closer to the cause.
            if (image::FirstError == 0) image::FirstError = code;
            return code;
        }
        return 0;
    }

    // Takes one filled track buffer. For the image file it sums and writes the buffer itself; for
    // a diskette WriteNextTrack does the work.
    uint16_t FullTrack() override {
        if (ConversionFile) {
            image::UpdateChecksum(image::TrackBuffer, image::TrackBytes);
            // Copied after each track, so after the last one it covers the whole file and can be
            // compared with StoredChecksum.
            image::ComputedChecksum = image::RunningChecksum;
            // A short count means that the volume took only part of the track, which is treated as
            // a full volume.
            if (RtWrite(ConversionFile, image::TrackBuffer, image::TrackBytes) <
                image::TrackBytes) {
                RtPrintf(StdOut, "\n%s\n", image::Message(image::MsgVolumeFull));
                return image::NotEnoughMemory;
            }
            return 0;
        }
        const uint16_t code = WriteNextTrack(0);
        if (code != 0) {
            if (image::FirstError == 0) image::FirstError = code;
            return code;
        }
        return 0;
    }

    void ReportReadFailure(uint16_t code) override { ReportFailure(code, site::ImageRead); }
};

// Opens a file for reading, denying write to others; 0 or the DOS code.
uint16_t OpenOwnFile(const char* fileName, uint16_t& handle) {
    static char name[sizeof OwnFileName];
    std::snprintf(name, sizeof name, "%s", fileName);
    Registers r;
    // Function 3Dh with access 20h: read only, others denied writing.
    r.AX = 0x3D20;
    const FarAddress at = LendBuffer(name, sizeof name);
    r.DS = SegmentOf(at);
    r.DX = OffsetOf(at);
    Int21h(r);
    if (r.Carry) return r.AX;
    handle = r.AX;
    return 0;
}

// Loans are returned before the memory is freed. The null pointers make a second call harmless,
// and EndOnBreak reads a null TrackBuffer as no diskette being written.
void ReleaseTrackBuffers() {
    if (image::TrackBuffer) {
        ReturnBuffer(image::TrackBuffer);
        std::free(image::TrackBuffer);
        image::TrackBuffer = nullptr;
    }
    if (ReadBackBuffer) {
        ReturnBuffer(ReadBackBuffer);
        std::free(ReadBackBuffer);
        ReadBackBuffer = nullptr;
    }
}

// The usage needs only the records before the label record: they are read
// as they inflate, and nothing more of the image is needed.
uint16_t ShowUsageFromStream() {
    auto* input = static_cast<uint8_t*>(std::malloc(image::InputBufferSize));
    if (!input) {
        image::NoteProblem(image::ImageProblem::NoMemory);
        return image::NotEnoughMemory;
    }
    const uint16_t result = image::InflateImage(input);
    std::free(input);
    return result;
}

// The whole image is inflated and checked before the parser's points run;
// the hand-over checks the checksum before anything is written.
uint16_t RestoreFromHeldImage() {
    // The held image is released after the parse, not before, because RestoreHandOver checks the
    // held checksum during it. The release also runs when holding or parsing failed.
    uint16_t result = image::HoldWholeImage();
    if (result == 0) result = image::ParseHeldImage();
    image::ReleaseHeldImage();
    return result;
}

// Puts the drive back, frees the buffers, settles the verdict and reports it. A verdict of 0 gives
// the rising tones and the success text; anything else gives the falling tones, with at most one
// kind of explanation.
void EndOfRestore() {
    if (image::DriveParamsChanged) {
        SetDriveParams(1, DriveDefaultParams);
        ReportFailure(image::LastResult, site::RestoreEndSetDefault);
        SetDriveParams(0, DriveDefaultParams);
        ReportFailure(image::LastResult, site::RestoreEndSetFromMedium);
        // Cleared so that a break from here on does not make EndOnBreak set the parameters again.
        image::DriveParamsChanged = 0;
    }
    ReleaseTrackBuffers();
    uint16_t verdict = HelpRequested ? 0 : image::SettleOutcome();
    if (!HelpRequested && image::Problem != image::ImageProblem::None)
        // The image's own texts may be what is damaged: the program's own line.
        RtPrintf(StdErr, "\nKOVA: %s\n", image::ProblemText(image::Problem));
    // The data were checked before the first track: a difference now is in
    // what was written, not in the image.
    const bool writtenDiffer = verdict == image::StoppedByUser &&
                               (ConversionFile || image::WriteComplete) &&
                               image::StoredChecksum != image::ComputedChecksum;
    if (ConversionFile) {
        if (writtenDiffer)
            RtPrintf(StdErr, "\nKOVA: %s\n",
                     image::ProblemText(image::ImageProblem::WrittenDataDiffer));
        // The argument says whether the file is good. A failed finish turns a success into
        // ImageFileNotCreated, but never replaces an earlier failure.
        if (!FinishConversionFile(verdict == 0) && verdict == 0)
            verdict = image::FirstError = image::RestoreError = image::ImageFileNotCreated;
    }
    if (!HelpRequested && !EscapePressed && image::WriteComplete)
        RtPrintImage(StdOut, image::Message(image::MsgChecksumLine), "sXX", image::MessagePrefix,
                     unsigned{image::StoredChecksum}, unsigned{image::ComputedChecksum});
    if (verdict == 0) {
        PlayTone(100, 100);
        PlayTone(200, 100);
        RtPrintf(StdOut, "\n%s\n", image::Message(image::MsgSuccess));
        return;
    }
    if (writtenDiffer && !ConversionFileName)
        RtPrintf(StdErr, "\nKOVA: %s\n",
                 image::ProblemText(image::ImageProblem::WrittenDataDiffer));
    // The diskette's texts are for diskettes; an image problem, a difference
    // in the written data and the /D file have had their own lines.
    if (image::Problem == image::ImageProblem::None && !writtenDiffer && !ConversionFileName &&
        !EscapePressed) {
        // 19 and 21 are the DOS codes for a write-protected disk and a drive that is not ready.
        // Other codes get the general text and a line with the code.
        switch (image::FirstError) {
            case 19:
                PrintPrefixed(image::MsgWriteProtected);
                break;
            case 21:
                PrintPrefixed(image::MsgNotReady);
                break;
            default:
                PrintPrefixed(image::MsgWriteError);
                ShowDriveCodeLine(image::FirstError);
                break;
        }
    }
    PlayTone(100, 100);
    PlayTone(50, 300);
}

}  // namespace

// With an extension 254 characters fit, without one 250, since ".exe" and the terminator need 5
// more. KOVA has K as its fourth-last character and becomes KOVA.exe.
void BuildOwnFileName(const char* programName) {
    OwnFileName[0] = '\0';
    const std::size_t n = std::strlen(programName);
    const bool hasExtension = n >= 4 && programName[n - 4] == '.';
    const std::size_t needed = n + (hasExtension ? 0 : 4) + 1;
    // Leaves the name empty instead of cutting it, which could name another file.
    if (needed > sizeof OwnFileName) return;
    std::memcpy(OwnFileName, programName, n + 1);
    if (!hasExtension) std::strcat(OwnFileName, ".exe");
}

void ShowBanner() {
    for (uint16_t i = image::MsgBanner1; i <= image::MsgBanner5; ++i)
        RtPuts(StdOut, image::Message(i));
    RtPrintf(StdOut, "\nImage for a %lu bytes diskette",
             static_cast<unsigned long>(image::ImageBytes));
}

void ShowUsage() {
    const uint16_t lines[] = {11, 12, 13, 14, 15, 16, 17, 18, 23, 22};
    for (uint16_t i : lines) RtPuts(StdOut, image::Message(i));
}

uint16_t RunRestore() {
    image::FirstError = 0;
    BuildOwnFileName(ArgumentVector && ArgumentVector[0] ? ArgumentVector[0] : "");

    // The name as given, else the running program's file whatever name it
    // was started under.
    uint16_t handle = 0;
    uint16_t code = OpenOwnFile(OwnFileName, handle);
    // If the fallback opens, the first failure is forgotten; if not, the message below names the
    // file tried first.
    if (code != 0 && OpenOwnFile(image::RunningProgramFile(), handle) == 0) code = 0;
    if (code != 0) {
        RtPrintf(StdErr, "KOVA: can't open %s\n\a", OwnFileName);
        image::FirstError = image::OwnFileNotOpened;
        return image::OwnFileNotOpened;
    }
    DosImageFile file(handle);
    DosFrontEnd frontEnd;
    // Both objects are locals of this function, so the global pointers are valid only until they
    // are cleared at the end.
    image::ImageFile = &file;
    image::FrontEnd = &frontEnd;

    const image::HeaderResult header = image::ReadImageHeader();
    if (header == image::HeaderResult::WrongPosition) {
        // A wrong position has its own code; other header failures take theirs from LastResult.
        image::FirstError = image::RestoreError = image::SeekMissedImage;
    } else if (header != image::HeaderResult::Read) {
        image::FirstError = image::RestoreError = image::LastResult;
    } else {
        image::ComputedChecksum = 0;
        image::CurrentHead = image::CurrentCylinder = 0;
        const uint16_t result = HelpRequested ? ShowUsageFromStream() : RestoreFromHeldImage();
        if (image::FirstError == 21) image::RestoreError = 21;
        // The parser's result counts only when nothing more exact was recorded on the way.
        if (result != 0 && image::FirstError == 0) image::FirstError = result;
    }

    EndOfRestore();
    file.Close();
    image::ImageFile = nullptr;
    image::FrontEnd = nullptr;
    return image::FirstError;
}

}  // namespace dos
