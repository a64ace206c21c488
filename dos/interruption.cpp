#include "dos/interruption.h"

#include <cstdlib>

#include "dos/console_dialogue.h"
#include "dos/conversion_file.h"
#include "dos/dos_state.h"
#include "dos/drive_access.h"
#include "dos/runtime.h"
#include "image/restore_state.h"
#include "image/result_codes.h"

namespace dos {

void EndOnBreak(BreakReason reason, int signal) {
    const bool writing = image::TrackBuffer != nullptr && ConversionFile == nullptr;
    if (image::DriveParamsChanged) {
        // As at the normal end, a put-back that fails is reported.
        ReportFailure(SetDriveParams(1, DriveDefaultParams), site::RestoreEndSetDefault);
        ReportFailure(SetDriveParams(0, DriveDefaultParams), site::RestoreEndSetFromMedium);
        image::DriveParamsChanged = 0;
    }
    const bool converting = ConversionFile != nullptr;
    AbandonConversionFile();

    if (reason == BreakReason::InputEnded) {
        RtPuts(StdErr, "\nKOVA: the input ended at a prompt\n");
    } else if (writing) {
        RtPrintf(StdErr, "\nKOVA: stopped; the diskette in drive %s is incomplete\n", DriveName);
    } else if (converting) {
        RtPuts(StdErr, "\nKOVA: stopped; the image file was not written\n");
    } else {
        RtPuts(StdErr, "\nKOVA: stopped\n");
    }
    // Every failure ends with the two falling tones.
    PlayTone(100, 100);
    PlayTone(50, 300);
    // The shell's convention for a program ended by a signal; Ctrl-C is the
    // interrupt signal's.
    const int code = reason == BreakReason::InputEnded ? image::InputEnded
                     : reason == BreakReason::Signal   ? 128 + signal
                                                       : 128 + 2;
    std::exit(code);
}

}  // namespace dos
