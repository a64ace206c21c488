// Process-wide state of the text-mode restorer. The state it shares with the
// core (FirstError, RestoreError, FormatMode, the geometry, the TrackBuffer)
// lives in image/.
#pragma once

#include <cstdint>

#include "dos/runtime.h"
#include "image/device_params.h"
#include "platform/dos/packets.h"

namespace dos {

// Option state, set by the command line.
extern char DriveName[3];  // letter, ':' and NUL; "a:" when none is given
extern uint16_t NoPercentDisplay;
extern uint16_t HelpRequested;
extern uint16_t PrintLabelAtStart;
extern uint16_t PrintReferencesAtStart;
extern uint16_t PrintMessageAtStart;
extern char PrinterPort;       // '1' to '3', or 0 for none
extern const char* PrintFile;  // points into the argument, or null
extern const char* ConversionFileName;
extern RtStream* ConversionFile;  // the image file of /D, or null
extern char** ArgumentVector;

// Console dialogue.
extern uint16_t EscapePressed;

// Drive access and the track writer.
extern image::DeviceParams DriveDefaultParams;
extern image::DeviceParams MediumParams;
extern DEVICEPARAMS DeviceParamsPacket;
extern RWBLOCK TrackRequest;
extern FVBLOCK FormatRequest;
extern uint8_t* ReadBackBuffer;
extern uint16_t NtNoticeShown;

// Puts the restorer's state back to its start values (for tests).
void ResetDosState();

}  // namespace dos
