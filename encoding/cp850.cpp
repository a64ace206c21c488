/*
 * Converts text between code page 850 bytes and UTF-8, one character at a time with Unicode code
 * points as the middle step. A single table of the upper 128 bytes serves both directions: it is
 * indexed going out and searched coming back, while values below 0x80 pass unchanged. No state is
 * kept between calls.
 */
#include "encoding/cp850.h"

#include <array>

#include "encoding/utf8.h"

namespace cp850 {
namespace {

// The position is the mapping: entry i belongs to byte 0x80 + i, so entries must not be moved.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Stops at the three-byte form, which covers every char16_t table entry; 0x2592 becomes E2 96 92.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

char32_t ToUnicode(std::uint8_t byte) { return byte < 0x80 ? byte : kHigh[byte - 0x80]; }

// Searches the table linearly and turns the index back into a byte: 0x00E9 stands at index 2,
// giving 0x82.
std::optional<std::uint8_t> FromUnicode(char32_t c) {
    if (c < 0x80) return static_cast<std::uint8_t>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c) return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

std::string ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) AppendUtf8(out, ToUnicode(static_cast<std::uint8_t>(ch)));
    return out;
}

std::string FromUtf8(std::string_view utf8, char replacement, std::size_t* unmapped) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t misses = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = encoding::DecodeUtf8(utf8, at, c);
        // A zero length must skip the lookup, since a c still 0 would pass as a valid NUL.
        const std::optional<std::uint8_t> byte = length != 0 ? FromUnicode(c) : std::nullopt;
        if (byte) {
            out += static_cast<char>(*byte);
        } else {
            out += replacement;
            ++misses;
        }
        // Malformed input advances one byte so that the loop ends; a truncated E2 82 thus yields
        // two replacements, a complete but unmapped E2 82 AC only one.
        at += length != 0 ? length : 1;
    }
    if (unmapped != nullptr) *unmapped = misses;
    return out;
}

}  // namespace cp850
