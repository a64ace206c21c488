/*
 * Looks up the image's texts and formats them without trusting their conversions. A caller states
 * the argument kinds it passes, FormatHasConversions compares the text with them, and
 * FormatImageTextV lets the text act as a format only when both agree exactly. The lookups rest on
 * MessageTable and MessageRecord.Count from the record parser; before the table exists they give
 * empty text.
 */
#include "image/message_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "image/record_parser.h"

namespace image {

const char* Message(uint16_t index) {
    if (!MessageTable || index >= MessageRecord.Count || !MessageTable[index]) return "";
    return MessageTable[index];
}

namespace {

// Skips the digits of a width or precision; false when their value exceeds
// what a message can need.
bool SkipBoundedNumber(const char*& p) {
    // The limit is tested after each digit, so value never exceeds 2559 and cannot overflow
    // however many digits follow. Without digits the answer is true and p stays put.
    unsigned value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > MaxFormatWidth) return false;
    }
    return true;
}

}  // namespace

// Walks the text and kinds side by side: "%s %04X %04X" uses up "sXX", taking 0 as a flag and 4 as
// the width. Too many conversions fail at the end of kinds, too few at the final test, and a lone
// % at the end of the text fails as an unknown kind.
bool FormatHasConversions(const char* format, const char* kinds) {
    const char* want = kinds;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        if (!SkipBoundedNumber(p)) return false;
        if (*p == '.') {
            ++p;
            if (!SkipBoundedNumber(p)) return false;
        }
        bool isLong = false;
        if (*p == 'l') {
            isLong = true;
            ++p;
        }
        char kind = 0;
        switch (*p) {
            case 's':
                kind = isLong ? 0 : 's';
                break;
            case 'u':
            case 'd':
            case 'i':
                kind = 'u';
                break;
            case 'X':
            case 'x':
                kind = isLong ? 0 : 'X';
                break;
            default:
                kind = 0;
                break;
        }
        if (kind == 0 || *want != kind) return false;
        // 'u' is passed as unsigned long only with the l modifier, and 'X' as
        // unsigned int only without it.
        if (kind == 'u' && !isLong) return false;
        ++want;
    }
    return *want == '\0';
}

int FormatImageTextV(char* out, std::size_t size, const char* format, const char* kinds,
                     va_list args) {
    if (size == 0) return 0;
    if (!FormatHasConversions(format, kinds)) {
        // Going through "%s" prints the text's percent signs as plain characters and reads none of
        // args.
        std::snprintf(out, size, "%s", format);
        return static_cast<int>(std::strlen(out));
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return std::vsnprintf(out, size, format, args);
#pragma GCC diagnostic pop
}

int FormatImageText(char* out, std::size_t size, const char* format, const char* kinds, ...) {
    va_list args;
    va_start(args, kinds);
    const int n = FormatImageTextV(out, size, format, kinds, args);
    va_end(args);
    return n;
}

// Null means the entry is not a format at all, which differs from "", a format without
// conversions.
const char* ExpectedConversions(uint16_t index) {
    switch (index) {
        case MsgDiskettePrompt:
            return "s";
        case MsgCannotOpen:
            return "s";
        case MsgPrefixed:
            return "ss";
        case MsgReplaceQuestion:
            return "s";
        case MsgOutputExists:
            return "sss";
        case MsgPrefixedLine:
            return "ss";
        case MsgChecksumLine:
            return "sXX";
        default:
            return nullptr;
    }
}

bool IsPrinterDeviceName(const char* name) {
    if (!name) return false;
    char lower[6] = {};
    std::size_t n = std::strlen(name);
    // One colon is dropped before the length test, so "LPT2:" is checked as "lpt2", while "lpt10"
    // fails with five characters.
    if (n > 0 && name[n - 1] == ':') --n;
    if (n != 3 && n != 4) return false;
    for (std::size_t i = 0; i < n; ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    if (n == 3) return std::strcmp(lower, "prn") == 0;
    return std::strncmp(lower, "lpt", 3) == 0 && lower[3] >= '1' && lower[3] <= '3';
}

void CopyMessageOver(uint16_t to, uint16_t from) {
    if (!MessageTable || to >= MessageRecord.Count || from >= MessageRecord.Count) return;
    char* target = MessageTable[to];
    const char* source = MessageTable[from];
    if (!target || !source || target == source) return;
    // The room is the target's present length, not its original one: a 10-character entry takes 10
    // characters of a longer text, but after receiving 6 it offers only 6 to the next copy.
    const std::size_t room = std::strlen(target);
    const std::size_t length = std::min(room, std::strlen(source));
    std::memmove(target, source, length);
    target[length] = '\0';
}

}  // namespace image
