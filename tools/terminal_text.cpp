/*
 * Makes text fit to print on a terminal by replacing control characters and malformed UTF-8 with
 * visible escapes. Printable ASCII, newline, tab and well-formed sequences above U+009F are copied
 * as they are.
 */
#include "tools/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace tools {
namespace {

// Length of the well-formed UTF-8 sequence at `i` (shortest form, no
// surrogates), or 0.
std::size_t SequenceLength(const std::string& s, std::size_t i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t lead = byte(i);
    std::size_t n = 0;
    if ((lead & 0xE0) == 0xC0) n = 2, c = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) n = 3, c = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) n = 4, c = lead & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by sequence length, this rejects overlong forms: C0 80 decodes to 0, below the 0x80
    // that two bytes require.
    static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < minimum[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string TerminalSafe(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    char escaped[8];
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        if (b == '\n' || b == '\t' || (b >= 0x20 && b < 0x7F)) {
            out += utf8[i++];
            continue;
        }
        char32_t c = 0;
        const std::size_t n = b < 0x80 ? 0 : SequenceLength(utf8, i, c);
        // Only one byte is consumed, so decoding resumes at the next byte. ESC and DEL also come
        // here, as \x1B and \x7F.
        if (n == 0) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            out += escaped;
            ++i;
        } else if (c <= 0x9F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            out += escaped;
            i += n;
        } else {
            out.append(utf8, i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace tools
