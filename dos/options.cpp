/*
 * Turns the command line into option variables that the restore and the printing read later.
 * ParseOptions walks the arguments once, in order, so a later argument overrides an earlier one
 * that sets the same variable. File names are kept as pointers into argv, which must therefore
 * outlive the options.
 */
#include "dos/options.h"

#include <cctype>
#include <cstring>

#include "dos/dos_state.h"
#include "dos/runtime.h"
#include "image/restore_state.h"

namespace dos {
namespace {

// toupper is defined only for unsigned char values and EOF, hence the cast before the call.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The text from character `index` on, or the empty end of a shorter argument.
const char* From(const char* argument, std::size_t index) {
    const std::size_t n = std::strlen(argument);
    return argument + (index < n ? index : n);
}

void PrintOption(const char* argument) {
    switch (Upper(argument[2])) {
        case 'L':
            PrintLabelAtStart = 1;
            break;
        case 'R':
            PrintReferencesAtStart = 1;
            break;
        case 'M':
            PrintMessageAtStart = 1;
            break;
        default:
            return;
    }
    // A plain /PL has its terminator at index 3: the text is selected and the destination stays as
    // it was.
    const char destination = argument[2] ? argument[3] : '\0';
    // Port and file clear each other, so the last destination given wins for all the texts.
    if (destination >= '1' && destination <= '3') {
        PrinterPort = destination;
        PrintFile = nullptr;
    } else if (Upper(destination) == 'F') {
        // In /PLF=out.txt the name starts at index 5, after "/PLF=".
        PrintFile = From(argument, 5);
        PrinterPort = 0;
    }
}

}  // namespace

bool IsConversionFileOption(const char* argument) {
    return argument && (argument[0] == '/' || argument[0] == '-') && Upper(argument[1]) == 'D';
}

void ParseOptions(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if (!a) continue;
        if (std::strlen(a) == 2 && a[1] == ':') {
            DriveName[0] = a[0];
            DriveName[1] = ':';
            DriveName[2] = '\0';
        }
        if (IsConversionFileOption(a)) {
            ConversionFileName = From(a, 3);
            continue;
        }
        if (a[0] != '/' && a[0] != '-') continue;
        switch (Upper(a[1])) {
            case 'F':
                image::FormatMode = 1;
                break;
            case 'H':
            case '?':
                HelpRequested = 1;
                break;
            case 'Q':
                NoPercentDisplay = 1;
                break;
            case 'P':
                PrintOption(a);
                break;
            default:
                break;
        }
    }
}

}  // namespace dos
