/*
 * Converts text between UTF-8 and code page 850 and words the message for text that cannot be
 * converted. One table, indexed by the code page byte, serves both directions: directly from byte
 * to code point, and by search the other way. Utf8ToCp850 stops at the first character it cannot
 * convert and stores its place and bytes in a Cp850Problem, which DescribeProblem can turn into a
 * sentence.
 */
#include "tools/cp850.h"

#include <cstdint>
#include <cstdio>

namespace tools {
namespace {

// Unicode code point of each code page 850 byte.
constexpr char16_t Cp850ToUnicode[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,  // 00
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,  // 08
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,  // 10
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,  // 78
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

// Writes one to three bytes: 0xE9 becomes C3 A9 and 0x2592 becomes E2 96 92. There is no four-byte
// form, which is enough because the table's entries are 16 bits wide and hold no surrogates.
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

// Scans the table from byte 0, so 0x00E9 is found at 0x82, while 0x20AC, which is not in the
// table, gives no value.
std::optional<uint8_t> Cp850ByteFor(char32_t c) {
    for (int b = 0; b < 256; ++b)
        if (Cp850ToUnicode[b] == c) return static_cast<uint8_t>(b);
    return std::nullopt;
}

// Decodes one UTF-8 sequence at `i`; the length is 0 for a malformed one.
char32_t DecodeUtf8(const std::string& s, std::size_t i, std::size_t& length) {
    // char may be signed; without the cast a byte such as 0xC3 could turn negative and pass the
    // test for being below 0x80.
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t lead = byte(i);
    length = 0;
    std::size_t n = 0;
    char32_t c = 0;
    // The comma sets length to 1 and then returns the byte itself. A zero byte thus gives 0 with
    // length 1, so callers must test length, not the result.
    if (lead < 0x80) return length = 1, lead;
    if ((lead & 0xE0) == 0xC0) n = 2, c = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) n = 3, c = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) n = 4, c = lead & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the 0x80 a two-byte form must reach; ED A0 80 gives the surrogate
    // 0xD800; F4 90 80 80 gives 0x110000, past the last code point.
    if (c < minimum[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    length = n;
    return c;
}

}  // namespace

std::optional<std::string> Utf8ToCp850(const std::string& utf8, Cp850Problem& problem) {
    std::string out;
    // Each character takes at least one UTF-8 byte and becomes exactly one byte, so this size is
    // never exceeded.
    out.reserve(utf8.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        const char32_t c = DecodeUtf8(utf8, i, length);
        if (length == 0) {
            // The length of a malformed sequence is unknown, so only its first byte is kept.
            problem = {line, column, utf8.substr(i, 1), true};
            return std::nullopt;
        }
        const auto b = Cp850ByteFor(c);
        if (!b) {
            problem = {line, column, utf8.substr(i, length), false};
            return std::nullopt;
        }
        out += static_cast<char>(*b);
        i += length;
        // Columns count characters, not bytes: an e with an acute accent takes two bytes but moves
        // the column by one.
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return out;
}

std::string Cp850ToUtf8(const std::string& cp850) {
    std::string out;
    out.reserve(cp850.size() * 2);
    for (const char ch : cp850) AppendUtf8(out, Cp850ToUnicode[static_cast<uint8_t>(ch)]);
    return out;
}

std::string DescribeProblem(const Cp850Problem& problem) {
    char where[64];
    std::snprintf(where, sizeof where, "line %zu, column %zu: ", problem.Line, problem.Column);
    if (problem.InvalidUtf8) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<uint8_t>(problem.Character[0]));
        return std::string(where) + "byte " + hex + " is not UTF-8";
    }
    std::size_t length = 0;
    // Decoded again because the problem keeps the bytes, not the code point; Utf8ToCp850 stores
    // them only after they passed this decoder, so length is not tested.
    const char32_t c = DecodeUtf8(problem.Character, 0, length);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return std::string(where) + "'" + problem.Character + "' (" + code +
           ") has no code page 850 character";
}

}  // namespace tools
