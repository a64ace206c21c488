// The command line of the window restorer: a drive argument ("b:") and the
// options /F /Q /Tn /PLx /PRx /PMx ("-" works as "/", letters in any case).
// Options are never rejected; what has no meaning is ignored.
#pragma once

#include <cstdint>

namespace os2 {

// What the command line asks for. PrintFile points into the argument itself,
// from its sixth character on; nothing is copied.
struct CommandLineOptions {
    uint16_t FormatMode = 0;
    uint16_t QuickStart = 0;
    int16_t QuitDelay = 5;
    uint16_t PrintLabelAtStart = 0;
    uint16_t PrintReferencesAtStart = 0;
    uint16_t PrintMessageAtStart = 0;
    char PrinterPort = 0;             // '1' to '3', or 0 for none
    const char* PrintFile = nullptr;  // a file to append to, or none
    char DriveName[3] = {'a', ':', '\0'};
    uint16_t DriveGivenOnCommandLine = 0;
};

// Examines every element of argv in order, the program name included, and
// changes `options` accordingly. The arguments must outlive `options`.
void ParseCommandLine(int argc, char** argv, CommandLineOptions& options);

// The number in the text of a /T option: blanks and tabs skipped, one sign,
// digits up to the first other character; no digit gives 0. The low 16 bits.
int16_t ParseQuitDelay(const char* text);

}  // namespace os2
