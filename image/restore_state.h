// Process-wide state of one restore, shared by the core and both restorers.
// One restore runs per process; ResetRestoreState exists for tools and tests.
#pragma once

#include <atomic>
#include <cstdint>

namespace image {

extern uint16_t LastResult;          // return code of the latest system call
extern uint16_t FirstError;          // first failure of the restore; the exit code
extern uint16_t RestoreError;        // outcome of the restore, 0 = success
extern uint16_t FormatMode;          // format every following track; only goes 0 -> 1
extern uint16_t WriteComplete;       // the writer passed the last cylinder with no error
extern uint16_t DriveParamsChanged;  // drive parameters were set; put the defaults back
extern uint16_t PasswordRequired;    // the label record carries a password check text

// The window restorer's dialog draws its bar from the position while the
// worker moves it: the two that it reads are atomic.
extern std::atomic<uint16_t> CurrentCylinder;  // position of the next track
extern uint16_t CurrentHead;
extern std::atomic<uint16_t> CylinderCount;  // cylinders to write (the image's cylinder field)
extern uint16_t TrackBytes;                  // bytes per sector x sectors per track
extern uint8_t* TrackBuffer;                 // provided by the restore hand-over before sector data

// The self-restoring file's constants, copied from the stub's slot at start-up.
extern uint32_t ImageOffset;         // file offset of the ImageHeader
extern uint32_t PasswordBaseOffset;  // added to the password's byte sum

// The 8-character text that starts the program's own formatted lines.
inline constexpr char MessagePrefix[] = "KOVA -  ";

// Puts every global of the core back to its start value and frees the tables.
// Kept: ImageOffset and PasswordBaseOffset (the slot's), the ports the
// restorer installed (ImageFile, FrontEnd) and ChecksumTable, a constant.
void ResetRestoreState();

}  // namespace image
