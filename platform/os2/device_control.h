// Categories, functions and packet layouts of the device controls that
// DosDevIOCtl answers. All packets are little-endian and byte-packed.
#pragma once

#include <cstddef>

#include "platform/os2/os2_types.h"

// Category 8: a drive opened for direct access.
inline constexpr USHORT IOCTL_DISK = 0x0008;
inline constexpr USHORT DSK_LOCKDRIVE = 0x0000;       // parms: command 0; data: 1 byte
inline constexpr USHORT DSK_UNLOCKDRIVE = 0x0001;     // parms: command 0; data: 1 byte
inline constexpr USHORT DSK_BLOCKREMOVABLE = 0x0020;  // data: 0 removable, 1 fixed
inline constexpr USHORT DSK_GETLOGICALMAP =
    0x0021;  // data: 0 only letter, else letter now used (1 = A:)
inline constexpr USHORT DSK_SETDEVICEPARAMS =
    0x0043;                                         // parms: command 0/1/2; data: device parameters
inline constexpr USHORT DSK_WRITETRACK = 0x0044;    // parms: track layout; data: the sectors
inline constexpr USHORT DSK_FORMATVERIFY = 0x0045;  // parms: track format; data: 1 byte
inline constexpr USHORT DSK_GETDEVICEPARAMS =
    0x0063;                                      // parms: command 0/1; data: device parameters
inline constexpr USHORT DSK_READTRACK = 0x0064;  // parms: track layout; data: the sectors

// Get device parameters commands.
inline constexpr BYTE GETPARAMS_RECOMMENDED = 0;  // what the drive recommends
inline constexpr BYTE GETPARAMS_MEDIUM = 1;       // the medium now in the drive
// Set device parameters commands.
inline constexpr BYTE SETPARAMS_FROM_MEDIUM = 0;  // drop earlier settings
inline constexpr BYTE SETPARAMS_DEFAULT = 1;      // new recommended parameters
inline constexpr BYTE SETPARAMS_MEDIUM = 2;       // parameters of the medium in the drive

// Device parameters: BIOS parameter block (31 bytes), cylinders (u16 at 31),
// device type (u8 at 33), device attributes (u16 at 34).
inline constexpr std::size_t DEVICE_PARAMS_SIZE = 36;

// Track layout (read and write track): command u8, head u16, cylinder u16,
// first sector u16 (index into the table), sector count u16, then per sector
// u16 number and u16 size. Command bit 0: the table starts with sector 1 and
// holds consecutive sectors.
inline constexpr std::size_t TRACK_LAYOUT_HEADER = 9;
inline constexpr std::size_t TRACK_LAYOUT_ENTRY = 4;

// Track format (format and verify): command u8, head u16, cylinder u16,
// reserved u16, sector count u16, then per sector cylinder, head, sector id
// and size code (u8 each).
inline constexpr std::size_t TRACK_FORMAT_HEADER = 9;
inline constexpr std::size_t TRACK_FORMAT_ENTRY = 4;

// Category 0x82 on "CD-ROM2$": function 0x60, no parameter packet; data: u16
// number of CD-ROM drives, u16 drive number of the first (0 = A:).
inline constexpr USHORT IOCTL_CDROMDISK2 = 0x0082;
inline constexpr USHORT CDROMDISK2_DRIVELETTERS = 0x0060;
inline constexpr std::size_t CDROM_DRIVE_LETTERS_SIZE = 4;
