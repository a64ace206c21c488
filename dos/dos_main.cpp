#include "dos/dos_main.h"

#include "dos/dos_state.h"
#include "dos/options.h"
#include "dos/restore_driver.h"
#include "image/record_parser.h"

int DosMain(int argc, char** argv) {
    using namespace dos;
    // Output is unbuffered: the run-time library writes each text at once.
    ArgumentVector = argv;
    PrinterPort = 0;
    ConversionFileName = nullptr;
    ConversionFile = nullptr;
    ParseOptions(argc, argv);

    const uint16_t code = RunRestore();
    if (HelpRequested) return 0;

    image::ResetParser();  // frees the message table and the label record
    if (ConversionFileName && ConversionFile) {
        RtClose(ConversionFile);
        ConversionFile = nullptr;
    }
    return code;
}
