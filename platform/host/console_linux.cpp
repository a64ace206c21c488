#include "platform/host/console.h"

#include "encoding/cp850.h"
#include "posix/write_all.h"

#include <string>

namespace host {

// Converted piece by piece on the stack: the percent line is written after
// every track, and writing it allocates nothing.
bool WriteCp850(int fd, std::string_view cp850Text) {
    constexpr std::size_t Piece = 256;  // code page 850 bytes, at most 3 UTF-8 bytes each
    for (std::size_t at = 0; at < cp850Text.size(); at += Piece) {
        char utf8[Piece * 3];
        std::size_t size = 0;
        for (const char ch : cp850Text.substr(at, Piece)) {
            const char32_t c = cp850::ToUnicode(static_cast<std::uint8_t>(ch));
            if (c < 0x80) {
                utf8[size++] = static_cast<char>(c);
            } else if (c < 0x800) {
                utf8[size++] = static_cast<char>(0xC0 | (c >> 6));
                utf8[size++] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                utf8[size++] = static_cast<char>(0xE0 | (c >> 12));
                utf8[size++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                utf8[size++] = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        if (!posix::WriteAll(fd, utf8, size)) return false;
    }
    return true;
}

}  // namespace host
