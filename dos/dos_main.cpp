#include "dos/dos_main.h"

#include "dos/console_dialogue.h"
#include "dos/conversion_file.h"
#include "dos/dos_state.h"
#include "dos/interruption.h"
#include "dos/options.h"
#include "dos/restore_driver.h"
#include "dos/runtime.h"
#include "image/record_parser.h"
#include "image/result_codes.h"
#include "platform/dos/interrupts.h"

int DosMain(int argc, char** argv) {
    using namespace dos;
    // Output is unbuffered: the run-time library writes each text at once.
    ArgumentVector = argv;
    PrinterPort = 0;
    ConversionFileName = nullptr;
    ConversionFile = nullptr;
    SetBreakHandler(EndOnBreak);
    ParseOptions(argc, argv);
    // A /D file that cannot be created ends the run before anything else:
    // it never falls back to a drive.
    if (ConversionFileName && !HelpRequested && !OpenConversionFile()) {
        PlayTone(100, 100);
        PlayTone(50, 300);
        return image::ImageFileNotCreated;
    }

    const uint16_t code = RunRestore();
    if (HelpRequested) return 0;

    image::ResetParser();  // frees the message table and the label record
    if (ConversionFile) FinishConversionFile(false);  // the restore never reached its end
    return code;
}
