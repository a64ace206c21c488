/*
 * Holds the text-mode restorer's shared globals with their start values and one function that
 * restores those values. The options, the drive packets and the conversion stream are kept here;
 * the core's own state under image/ is not reset. A global added here needs a matching line in
 * ResetDosState.
 */
#include "dos/dos_state.h"

#include <cstring>

namespace dos {

char DriveName[3] = {'a', ':', '\0'};
uint16_t NoPercentDisplay = 0;
uint16_t HelpRequested = 0;
uint16_t PrintLabelAtStart = 0;
uint16_t PrintReferencesAtStart = 0;
uint16_t PrintMessageAtStart = 0;
char PrinterPort = 0;
const char* PrintFile = nullptr;
const char* ConversionFileName = nullptr;
RtStream* ConversionFile = nullptr;
char** ArgumentVector = nullptr;
uint16_t EscapePressed = 0;
image::DeviceParams DriveDefaultParams;
image::DeviceParams MediumParams;
DEVICEPARAMS DeviceParamsPacket;
RWBLOCK TrackRequest;
FVBLOCK FormatRequest;
uint8_t* ReadBackBuffer = nullptr;
uint16_t NtNoticeShown = 0;

void ResetDosState() {
    std::strcpy(DriveName, "a:");
    NoPercentDisplay = HelpRequested = 0;
    PrintLabelAtStart = PrintReferencesAtStart = PrintMessageAtStart = 0;
    PrinterPort = 0;
    PrintFile = nullptr;
    ConversionFileName = nullptr;
    // The stream is closed before its pointer is cleared, since afterwards nothing here could
    // reach it.
    if (ConversionFile) RtClose(ConversionFile);
    ConversionFile = nullptr;
    ArgumentVector = nullptr;
    EscapePressed = 0;
    DriveDefaultParams = {};
    MediumParams = {};
    DeviceParamsPacket = {};
    TrackRequest = {};
    FormatRequest = {};
    ReadBackBuffer = nullptr;
    NtNoticeShown = 0;
    RtErrno = 0;
}

}  // namespace dos
