// Outputs written whole or not at all: kova's own service beside the DOS file
// functions, on the active machine (the program's image file of /D).
#pragma once

#include <cstdint>

namespace dos {

// Codes beside those of services.h that only this service answers.
namespace error {
inline constexpr uint16_t CannotMakeEntry = 82;   // the folder holds no new file (/proc)
inline constexpr uint16_t InvalidParameter = 87;  // the name is no file (a pipe, a drive)
}  // namespace error

// Opens NAME for writing at once, refusing what cannot hold the output before
// anything is written. A printer name (lpt1 to lpt3, prn) or a character
// device (/dev/null) is written as it is. A file, or the file a symbolic link
// leads to, is written under a temporary name beside it: closing the handle
// (function 3Eh) removes that file, and CommitOutputFile renames it over the
// name, with the old file's permissions and owner. A folder answers
// AccessDenied; a pipe, a socket or a block device InvalidParameter; a folder
// where no file can be made (a read-only or virtual file system)
// CannotMakeEntry; a missing folder PathNotFound.
uint16_t CreateOutputFile(const char* name, uint16_t& handle);

// Closes the handle; an output under a temporary name then takes its name.
uint16_t CommitOutputFile(uint16_t handle);

}  // namespace dos
