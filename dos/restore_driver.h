// The whole restore: the program's own file, its header, the inflation into
// the record parser with the console at the parser's front-end points, the
// track writer or the image file of /D, and the outcome.
#pragma once

#include <cstdint>

namespace dos {

// Returns the exit code (FirstError, or the open's own code).
uint16_t RunRestore();

void ShowBanner();
void ShowUsage();

// The name the restorer opens: element 0 of the argument vector, with
// ".exe" appended unless its fourth-last character is '.'. Empty when the
// name does not fit the 255-byte buffer.
extern char OwnFileName[255];
void BuildOwnFileName(const char* programName);

}  // namespace dos
