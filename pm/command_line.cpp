/*
 * Turns the argument list into CommandLineOptions in a single pass, without reporting errors.
 * ParseCommandLine recognises a drive or an option letter and hands the rest of the text to
 * ParseQuitDelay or ParsePrintOption. Options are applied in order, so a later one overrides an
 * earlier one.
 */
#include "pm/command_line.h"

#include <cstring>

namespace os2 {

int16_t ParseQuitDelay(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Unsigned, so that long numbers wrap instead of overflowing: "70000" gives 4464, and "-5"
    // becomes 0xFFFFFFFB, whose low 16 bits read as -5.
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    if (negative) value = 0u - value;
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// /PL, /PR and /PM: the text to print, then where to print it.
void ParsePrintOption(const char* argument, std::size_t length, CommandLineOptions& options) {
    if (length < 3) return;
    switch (Upper(argument[2])) {
        case 'L':
            options.PrintLabelAtStart = 1;
            break;
        case 'R':
            options.PrintReferencesAtStart = 1;
            break;
        case 'M':
            options.PrintMessageAtStart = 1;
            break;
        default:
            return;  // the whole element is ignored
    }
    // "/PL" alone asks for the print and leaves the target as it was.
    if (length < 4) return;
    // "/PL2" prints to port '2', while "/PRF=list.txt" takes the file name from the sixth
    // character, "list.txt". Setting either target clears the other, so the last one given holds.
    const char target = argument[3];
    if (target == '1' || target == '2' || target == '3') {
        options.PrinterPort = target;
        options.PrintFile = nullptr;
    } else if (Upper(target) == 'F') {
        // The fifth character (normally "=") is skipped unchecked. An option
        // that ends at its "F" names an empty file, which then cannot be opened.
        options.PrintFile = length >= 5 ? argument + 5 : argument + length;
        options.PrinterPort = 0;
    }
}

}  // namespace

void ParseCommandLine(int argc, char** argv, CommandLineOptions& options) {
    for (int i = 0; i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument) continue;
        const std::size_t length = std::strlen(argument);
        if (length == 2 && argument[1] == ':') {
            std::memcpy(options.DriveName, argument, 2);
            options.DriveName[2] = '\0';
            options.DriveGivenOnCommandLine = 1;
        }
        if (argument[0] != '/' && argument[0] != '-') continue;
        if (length < 2) continue;
        // Only this letter decides; for F and Q whatever follows it is ignored.
        switch (Upper(argument[1])) {
            case 'F':
                options.FormatMode = 1;
                break;
            case 'Q':
                options.QuickStart = 1;
                break;
            case 'T':
                // "/T10" gives 10; a bare "/T" passes an empty text and gives 0, not the default
                // of 5.
                options.QuitDelay = ParseQuitDelay(argument + 2);
                break;
            case 'P':
                ParsePrintOption(argument, length, options);
                break;
            default:
                break;
        }
    }
}

}  // namespace os2
