// Return codes of the control program. 0 is success; the numbers are those the
// OS/2 programs test, and the drive layer answers the same numbers.
#pragma once

#include "platform/media/drive.h"
#include "platform/os2/os2_types.h"

inline constexpr USHORT NO_ERROR = 0;
inline constexpr USHORT ERROR_INVALID_FUNCTION = 1;
inline constexpr USHORT ERROR_FILE_NOT_FOUND = 2;
inline constexpr USHORT ERROR_PATH_NOT_FOUND = 3;
inline constexpr USHORT ERROR_TOO_MANY_OPEN_FILES = 4;
// Also the answer when a handle's access mode forbids the operation: writing a read-only file,
// reading a write-only one, or formatting through a read-only drive handle.
inline constexpr USHORT ERROR_ACCESS_DENIED = 5;
inline constexpr USHORT ERROR_INVALID_HANDLE = 6;
inline constexpr USHORT ERROR_NOT_ENOUGH_MEMORY = 8;
// OpenFile gives this for access bits above 2; a bad sharing mode or bad open flags give
// ERROR_INVALID_PARAMETER instead.
inline constexpr USHORT ERROR_INVALID_ACCESS = 12;
inline constexpr USHORT ERROR_INVALID_DATA = 13;
inline constexpr USHORT ERROR_INVALID_DRIVE = 15;
inline constexpr USHORT ERROR_WRITE_PROTECT = 19;
inline constexpr USHORT ERROR_BAD_UNIT = 20;
// OpenDrive answers this for a diskette drive without a diskette, after closing the device again.
inline constexpr USHORT ERROR_NOT_READY = 21;
inline constexpr USHORT ERROR_BAD_COMMAND = 22;
inline constexpr USHORT ERROR_CRC = 23;
inline constexpr USHORT ERROR_BAD_LENGTH = 24;
inline constexpr USHORT ERROR_SEEK = 25;
inline constexpr USHORT ERROR_SECTOR_NOT_FOUND = 27;
// Stands in for write errors without a code of their own, and for a file whose close fails.
inline constexpr USHORT ERROR_WRITE_FAULT = 29;
inline constexpr USHORT ERROR_READ_FAULT = 30;
inline constexpr USHORT ERROR_GEN_FAILURE = 31;
inline constexpr USHORT ERROR_SHARING_VIOLATION = 32;
inline constexpr USHORT ERROR_LOCK_VIOLATION = 33;
inline constexpr USHORT ERROR_HANDLE_EOF = 38;
inline constexpr USHORT ERROR_NOT_SUPPORTED = 50;
inline constexpr USHORT ERROR_INVALID_PARAMETER = 87;
inline constexpr USHORT ERROR_INVALID_FREQUENCY = 100;
inline constexpr USHORT ERROR_DISK_CHANGE = 107;
inline constexpr USHORT ERROR_DRIVE_LOCKED = 108;
// OpenFile uses this when the open flags rule out the case it met: the file is missing and may not
// be created, or exists and may not be opened.
inline constexpr USHORT ERROR_OPEN_FAILED = 110;
// DosQCurDir and DosQFSAttach store the length needed before they return this.
inline constexpr USHORT ERROR_BUFFER_OVERFLOW = 111;
inline constexpr USHORT ERROR_DISK_FULL = 112;
// Device controls check the category before the function, so a request wrong in both gets this
// code.
inline constexpr USHORT ERROR_INVALID_CATEGORY = 117;
inline constexpr USHORT ERROR_SEM_TIMEOUT = 121;
inline constexpr USHORT ERROR_INVALID_NAME = 123;
inline constexpr USHORT ERROR_NEGATIVE_SEEK = 131;
inline constexpr USHORT ERROR_SEEK_ON_DEVICE = 132;
inline constexpr USHORT ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr USHORT ERROR_MR_MSG_TOO_LONG = 316;
inline constexpr USHORT ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr USHORT ERROR_MR_UN_ACC_MSGF = 318;
inline constexpr USHORT ERROR_MR_INV_IVCOUNT = 320;

// What ERROR_NOT_SUPPORTED from a drive means for the user, in the words kova
// write uses for it.
inline constexpr const char* DriveNotSupportedText = media::kNotSupportedText;
