// The program's own file as the image core reads it: opened through the
// control program, read with DosRead and positioned with DosChgFilePtr.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/ports.h"
#include "platform/os2/doscalls.h"

namespace os2 {

inline constexpr std::size_t OwnFileNameSize = 256;
extern char OwnFileName[OwnFileNameSize];

// The name of the program's own file from the program name the system
// passes: unchanged when its fourth character from the end is ".", else with
// ".exe" appended (also to names shorter than four characters). False when
// the result does not fit `size` bytes with its NUL.
bool OwnFileNameFor(const char* programName, char* out, std::size_t size);

class OwnImageFile final : public image::ImageSource {
public:
    // DosOpen of `name`: open if it exists, read-only, deny write, not
    // inherited, sequential, errors returned to the caller. Returns the code.
    USHORT Open(const char* name);
    USHORT Close();
    HFILE Handle() const { return handle_; }

    uint16_t Read(void* buffer, uint16_t length, uint16_t& got) override;
    uint16_t Seek(int32_t distance, uint16_t method, uint32_t& position) override;

private:
    HFILE handle_ = 0;
};

}  // namespace os2
