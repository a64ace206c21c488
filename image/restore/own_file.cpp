/*
 * Works out the name of the program's own file and gives the image core access to it through one
 * file handle. Open must succeed before Read or Seek; a handle of 0 means that no file is open.
 */
#include "image/restore/own_file.h"

#include <cstring>

namespace os2 {

char OwnFileName[OwnFileNameSize];

bool OwnFileNameFor(const char* programName, char* out, std::size_t size) {
    const std::size_t length = std::strlen(programName);
    const bool hasExtension = length >= 4 && programName[length - 4] == '.';
    // "DISK.EXE" needs 9 bytes with its NUL; "restore" needs 12, as ".exe" is added.
    const std::size_t needed = length + (hasExtension ? 0 : 4) + 1;
    if (needed > size) {
        if (size) out[0] = '\0';
        return false;
    }
    std::memcpy(out, programName, length);
    if (hasExtension) {
        out[length] = '\0';
    } else {
        // The fifth byte is the NUL.
        std::memcpy(out + length, ".exe", 5);
    }
    return true;
}

USHORT OwnImageFile::Open(const char* name) {
    USHORT action = 0;
    // Open mode 0x21A0: read-only, deny write, not inherited, sequential
    // access, errors returned instead of the critical-error prompt.
    return DosOpen(name, &handle_, &action, 0, 0x0027, FILE_OPEN, 0x21A0, 0);
}

USHORT OwnImageFile::Close() {
    if (!handle_) return NO_ERROR;
    const USHORT code = DosClose(handle_);
    // Cleared even when DosClose fails, so a second Close does nothing.
    handle_ = 0;
    return code;
}

uint16_t OwnImageFile::Read(void* buffer, uint16_t length, uint16_t& got) {
    // A failed read then leaves no stale count with the caller.
    got = 0;
    return DosRead(handle_, buffer, length, &got);
}

uint16_t OwnImageFile::Seek(int32_t distance, uint16_t method, uint32_t& position) {
    ULONG newPosition = 0;
    const USHORT code = DosChgFilePtr(handle_, distance, method, &newPosition);
    position = newPosition;
    return code;
}

}  // namespace os2
