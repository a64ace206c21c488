/*
 * Copies text character by character, replacing control characters and undecodable bytes with
 * visible escapes.
 */
#include "tools/output/terminal_text.h"

#include <cstdint>
#include <cstdio>

#include "encoding/utf8.h"

namespace tools {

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
        // Only C0 controls and DEL are below 0x80 here; a length of 0 sends them to the \xHH
        // branch, so ESC prints as \x1B.
        const std::size_t n = b < 0x80 ? 0 : encoding::DecodeUtf8(utf8, i, c);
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
