// The typed DOS services behind Int21h and Int17h. Each returns 0 or the DOS
// error code (which Int21h hands back with the carry set and keeps for
// function 59h); results come back through the reference arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dos/machine.h"
#include "platform/dos/packets.h"
#include "platform/media/drive.h"

namespace dos {

// DOS error codes the services answer.
namespace error {
inline constexpr uint16_t InvalidFunction = 1;
inline constexpr uint16_t FileNotFound = 2;
inline constexpr uint16_t PathNotFound = 3;
inline constexpr uint16_t TooManyOpenFiles = 4;
inline constexpr uint16_t AccessDenied = 5;
inline constexpr uint16_t InvalidHandle = 6;
inline constexpr uint16_t InvalidAccess = 12;
inline constexpr uint16_t InvalidData = 13;
inline constexpr uint16_t InvalidDrive = 15;
inline constexpr uint16_t SeekError = 25;
inline constexpr uint16_t WriteFault = 29;
inline constexpr uint16_t ReadFault = 30;
inline constexpr uint16_t GeneralFailure = 31;
inline constexpr uint16_t NotSupported = 50;  // a drive that does not offer the request
}  // namespace error

// What error::NotSupported from a drive means for the user, in the words kova
// write uses for it.
inline constexpr const char* DriveNotSupportedText = media::kNotSupportedText;

// Console (functions 0Bh, 08h).
bool DosConsoleStatus(Machine& m);
uint8_t DosConsoleInput(Machine& m);

// Date and time (2Ah, 2Ch), version (30h) and true version (3306h).
ClockTime DosGetDate(Machine& m);
ClockTime DosGetTime(Machine& m);

// Files (3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h). Names lpt1 to lpt3 and prn (with or
// without a colon, any case) open the parallel ports; other names are host
// paths.
uint16_t DosCreateFile(Machine& m, const char* name, uint16_t attributes, uint16_t& handle);
uint16_t DosOpenFile(Machine& m, const char* name, uint8_t mode, uint16_t& handle);
uint16_t DosCloseFile(Machine& m, uint16_t handle);
uint16_t DosReadFile(Machine& m, uint16_t handle, std::span<uint8_t> buffer, uint16_t& got);
uint16_t DosWriteFile(Machine& m, uint16_t handle, std::span<const uint8_t> data,
                      uint16_t& written);
uint16_t DosSeekFile(Machine& m, uint16_t handle, uint8_t method, int32_t distance,
                     uint32_t& position);
// Delete (41h), rename (56h; the new name must be free), get attributes
// (4300h: 10h a folder, 01h read-only) and device information (4400h: bit 7
// set for a device rather than a disk file).
uint16_t DosDeleteFile(Machine& m, const char* name);
uint16_t DosRenameFile(Machine& m, const char* from, const char* to);
uint16_t DosGetFileAttributes(Machine& m, const char* name, uint16_t& attributes);
uint16_t DosDeviceInfo(Machine& m, uint16_t handle, uint16_t& info);

// Drive queries (4408h, 440Eh).
uint16_t DosRemovableQuery(Machine& m, uint8_t drive, uint8_t& fixed);
uint16_t DosLogicalDriveMap(Machine& m, uint8_t drive, uint8_t& mappedTo);

// Generic device control, category 08h (440Dh).
uint16_t DosGetDeviceParams(Machine& m, uint8_t drive, DEVICEPARAMS& packet);
uint16_t DosSetDeviceParams(Machine& m, uint8_t drive, const DEVICEPARAMS& packet);
uint16_t DosReadTrack(Machine& m, uint8_t drive, const RWBLOCK& request);
uint16_t DosWriteTrack(Machine& m, uint8_t drive, const RWBLOCK& request);
uint16_t DosFormatTrack(Machine& m, uint8_t drive, FVBLOCK& request);

// BIOS printer status (interrupt 17h, AH = 02h): the status byte of port
// 0..2; other ports answer 0 (no printer).
uint8_t BiosPrinterStatus(Machine& m, uint16_t port);

}  // namespace dos
