// Keys as a PC BIOS reports them: an ASCII code and a scan code. Extended keys (arrows,
// function keys, Home, ...) have ASCII 0 and their own scan code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace host {

struct Key {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
    bool operator==(const Key&) const = default;
};

// The scan code of the key that types this ASCII code on a US keyboard (0 when none does).
std::uint8_t ScanCodeOf(std::uint8_t ascii);

// The first key in bytes from a terminal (UTF-8 text and VT escape sequences): how many bytes
// it used, or 0 when the bytes end inside a sequence. A lone ESC needs `final` set (no more
// bytes came within the wait); an unknown sequence is dropped whole as a key with both codes 0.
struct Decoded {
    Key key;
    std::size_t used = 0;
};
Decoded DecodeTerminalKey(std::span<const std::uint8_t> bytes, bool final);

}  // namespace host
