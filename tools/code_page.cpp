/*
 * Converts text between UTF-8 and code page 850 and words the report when a character cannot be
 * converted. Utf8ToCp850 walks its input one DecodeUtf8 sequence at a time and, at the first
 * failure, returns nullopt and leaves a Cp850Problem with the position and the bytes concerned.
 * DescribeProblem turns that record into text, with DescribeCharacter decoding the stored bytes
 * once more.
 */
#include "tools/code_page.h"

#include <cstdint>
#include <cstdio>

#include "encoding/cp850.h"

namespace tools {
namespace {

// Decodes one UTF-8 sequence at `i`; the length is 0 for a malformed one.
char32_t DecodeUtf8(const std::string& s, std::size_t i, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t lead = byte(i);
    length = 0;
    std::size_t n = 0;
    char32_t c = 0;
    if (lead < 0x80) return length = 1, lead;
    if ((lead & 0xE0) == 0xC0) n = 2, c = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) n = 3, c = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) n = 4, c = lead & 0x07;
    else return 0;
    // A sequence cut off by the end of the string fails here, before the loop would read beyond
    // it.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    // minimum is indexed by sequence length: C0 80 gives n = 2 and c = 0, which is below 0x80 and
    // so refused.
    if (c < minimum[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    length = n;
    return c;
}

}  // namespace

std::optional<std::string> Utf8ToCp850(const std::string& utf8, Cp850Problem& problem) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        const char32_t c = DecodeUtf8(utf8, i, length);
        if (length == 0) {
            // One byte is enough here, as DescribeCharacter prints just the first byte of
            // malformed input.
            problem = {line, column, utf8.substr(i, 1), true};
            return std::nullopt;
        }
        const auto b = cp850::FromUnicode(c);
        if (!b) {
            problem = {line, column, utf8.substr(i, length), false};
            return std::nullopt;
        }
        out += static_cast<char>(*b);
        i += length;
        // Columns count characters, not bytes: a two-byte letter moves the column by 1.
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return out;
}

std::string Cp850ToUtf8(const std::string& text) { return cp850::ToUtf8(text); }

std::string DescribeCharacter(const Cp850Problem& problem) {
    if (problem.InvalidUtf8) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<uint8_t>(problem.Character[0]));
        return std::string("byte ") + hex + " is not UTF-8";
    }
    std::size_t length = 0;
    const char32_t c = DecodeUtf8(problem.Character, 0, length);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return "'" + problem.Character + "' (" + code + ") has no code page 850 character";
}

std::string DescribeProblem(const Cp850Problem& problem) {
    char where[64];
    std::snprintf(where, sizeof where, "line %zu, column %zu: ", problem.Line, problem.Column);
    return where + DescribeCharacter(problem);
}

}  // namespace tools
