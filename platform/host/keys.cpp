/*
 * Translates terminal bytes into BIOS key codes, one key per call. DecodeTerminalKey looks at the
 * front of the buffer: a plain byte gets its scan code from ScanCodeOf, while an escape sequence
 * is resolved through TildeKey or LetterKey, depending on its final byte. Nothing is remembered
 * between calls, so the caller removes the used bytes itself and, when none were used, calls again
 * with more bytes or with `final` set.
 */
#include "platform/host/keys.h"

#include <array>
#include <string_view>

namespace host {
namespace {

constexpr std::uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D, kHome = 0x47,
                       kEnd = 0x4F, kPageUp = 0x49, kPageDown = 0x51, kInsert = 0x52,
                       kDelete = 0x53, kF1 = 0x3B, kF11 = 0x85, kF12 = 0x86;

Key Extended(std::uint8_t scan) { return {0, scan}; }

// The extended key of "ESC [ n ~".
std::uint8_t TildeKey(unsigned n) {
    switch (n) {
        case 1:
        case 7:
            return kHome;
        case 2:
            return kInsert;
        case 3:
            return kDelete;
        case 4:
        case 8:
            return kEnd;
        case 5:
            return kPageUp;
        case 6:
            return kPageDown;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return static_cast<std::uint8_t>(kF1 + n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            // The terminal numbers skip 16, so F6 starts a second run: 15 gives 3Bh + 4 = 3Fh (F5)
            // and 17 gives 3Bh + 5 = 40h (F6).
            return static_cast<std::uint8_t>(kF1 + 5 + n - 17);
        case 23:
            return kF11;
        case 24:
            return kF12;
        default:
            return 0;
    }
}

// The extended key of a final letter: "ESC [ A" or "ESC O P".
std::uint8_t LetterKey(char c) {
    switch (c) {
        case 'A':
            return kUp;
        case 'B':
            return kDown;
        case 'C':
            return kRight;
        case 'D':
            return kLeft;
        case 'H':
            return kHome;
        case 'F':
            return kEnd;
        case 'P':
            return kF1;
        case 'Q':
            return kF1 + 1;
        case 'R':
            return kF1 + 2;
        case 'S':
            return kF1 + 3;
        default:
            return 0;
    }
}

}  // namespace

std::uint8_t ScanCodeOf(std::uint8_t ascii) {
    static constexpr std::string_view kRows[] = {
        // Scan codes 0x02.. for the digit row, 0x10.. for QWERTY, 0x1E.. ASDF, 0x2C.. ZXCV.
        "1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",  "\\zxcvbnm,./",
        "!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?",
    };
    // The last row starts at 2Bh because its first character is the backslash, which puts z at
    // 2Ch.
    static constexpr std::uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2B};
    if (ascii == 0x1B) return 0x01;
    if (ascii == 0x08 || ascii == 0x7F) return 0x0E;
    if (ascii == 0x09) return 0x0F;
    if (ascii == 0x0D || ascii == 0x0A) return 0x1C;
    if (ascii == ' ') return 0x39;
    // Ctrl with a letter has the scan code of the letter: 3 (Ctrl-C) becomes 'c', at index 3 of
    // the last row, so 2Bh + 3 = 2Eh. Backspace, Tab and Enter lie in this range too and must be
    // tested before it.
    if (ascii >= 1 && ascii <= 26) return ScanCodeOf(static_cast<std::uint8_t>('a' + ascii - 1));
    // Rows 4 to 7 are the shifted forms of rows 0 to 3 in the same order, hence r % 4: '!' and '1'
    // both give 02h.
    for (int r = 0; r < 8; ++r) {
        const auto at = kRows[r].find(static_cast<char>(ascii));
        if (at != std::string_view::npos) return static_cast<std::uint8_t>(kFirst[r % 4] + at);
    }
    return 0;
}

Decoded DecodeTerminalKey(std::span<const std::uint8_t> b, bool final) {
    if (b.empty()) return {};
    if (b[0] != 0x1B) {
        // Backspace arrives as DEL from most terminals; the BIOS gives 08h.
        const std::uint8_t ascii = b[0] == 0x7F ? 0x08 : b[0];
        // Each byte of a UTF-8 character comes out as a key of its own, with scan code 0.
        return {{ascii, ScanCodeOf(ascii)}, 1};
    }
    if (b.size() == 1) return final ? Decoded{{0x1B, 0x01}, 1} : Decoded{};
    if (b[1] != '[' && b[1] != 'O') return {{0x1B, 0x01}, 1};  // ESC, then a key of its own
    // CSI: parameters (digits and ';'), then one final byte.
    std::size_t i = 2;
    // Only the first parameter picks the key; later ones, such as modifiers, are skipped. "ESC [ 3
    // ; 5 ~" gives first = 3, so Delete, with all 6 bytes used.
    unsigned first = 0;
    bool inFirst = true;
    while (i < b.size() && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) {
        if (b[i] == ';') inFirst = false;
        else if (inFirst) first = first * 10 + (b[i] - '0');
        ++i;
    }
    // A sequence cut off for good is used up whole, so its tail is not taken for typed text.
    if (i == b.size()) return final ? Decoded{{0, 0}, i} : Decoded{};
    const char last = static_cast<char>(b[i]);
    const std::uint8_t scan = last == '~' ? TildeKey(first) : LetterKey(last);
    return {Extended(scan), i + 1};
}

}  // namespace host
