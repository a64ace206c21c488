/*
 * Holds the globals that the parser, the track writer and the restorer share during one restore,
 * and returns them to their start values for another run in the same process.
 */
#include "image/restore_state.h"

#include "image/checksum.h"
#include "image/container.h"
#include "image/device_params.h"
#include "image/held_image.h"
#include "image/image_problem.h"
#include "image/password.h"
#include "image/ports.h"
#include "image/record_parser.h"

namespace image {

uint16_t LastResult = 0;
uint16_t FirstError = 0;
uint16_t RestoreError = 0;
uint16_t FormatMode = 0;
uint16_t WriteComplete = 0;
uint16_t DriveParamsChanged = 0;
uint16_t PasswordRequired = 0;
std::atomic<uint16_t> CurrentCylinder = 0;
uint16_t CurrentHead = 0;
std::atomic<uint16_t> CylinderCount = 0;
uint16_t TrackBytes = 0;
uint8_t* TrackBuffer = nullptr;
uint32_t ImageOffset = 0;
uint32_t PasswordBaseOffset = 0;

ImageSource* ImageFile = nullptr;
ParserFrontEnd* FrontEnd = nullptr;

// Takes no lock, and most of these globals are not atomic: no restore may be running.
void ResetRestoreState() {
    LastResult = FirstError = RestoreError = 0;
    FormatMode = WriteComplete = DriveParamsChanged = PasswordRequired = 0;
    CurrentCylinder = CurrentHead = CylinderCount = TrackBytes = 0;
    // Drops the pointer only; the buffer is not freed here.
    TrackBuffer = nullptr;
    StoredChecksum = 0;
    StreamLength = 0;
    ImageBytes = 0;
    FlushResult = 0;
    TargetParams = DeviceParams{};
    // Must follow the clearing of TargetParams, from which it sets the geometry.
    UnpackDeviceParams(TargetParams);  // the geometry globals, all 0
    RunningChecksum = ComputedChecksum = 0;
    ResetPasswordState();
    Problem = ImageProblem::None;
    // Also clears MessageTable, which points into the table freed there.
    ResetParser();
    ReleaseHeldImage();
}

}  // namespace image
