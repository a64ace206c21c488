/*
 * Converts text one decoded character at a time and stops at the first that cannot be carried,
 * recording its place and bytes in a Cp850Problem. The Describe functions turn that record into a
 * message, so they need one that a failed conversion has filled.
 */
#include "tools/selfrestoring/code_page.h"

#include <cstdint>
#include <cstdio>

#include "encoding/cp850.h"
#include "encoding/utf8.h"

namespace tools {

std::optional<std::string> Utf8ToCp850(const std::string& utf8, Cp850Problem& problem) {
    std::string out;
    out.reserve(utf8.size());
    // Columns count characters, not bytes: in "aé€" the euro sign is column 3, though it starts at
    // the fourth byte.
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = encoding::DecodeUtf8(utf8, i, c);
        if (length == 0) {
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
        // Without the cast a negative char would be sign-extended, and 0xFF would print as more
        // than two digits.
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<uint8_t>(problem.Character[0]));
        return std::string("byte ") + hex + " is not UTF-8";
    }
    // The problem keeps only the UTF-8 bytes, so the code point is decoded again.
    char32_t c = 0;
    encoding::DecodeUtf8(problem.Character, 0, c);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return "'" + problem.Character + "' (" + code + ") has no code page 850 character";
}

std::string DescribeProblem(const Cp850Problem& problem) {
    char where[64];
    // Two 20-digit numbers and the fixed words take 56 characters, so the buffer holds even the
    // largest values.
    std::snprintf(where, sizeof where, "line %zu, column %zu: ", problem.Line, problem.Column);
    return where + DescribeCharacter(problem);
}

}  // namespace tools
