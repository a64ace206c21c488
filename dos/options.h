// The command line: d:, /D=name, /F, /H, /?, /Q, /PL /PR /PM with 1 to 3 or
// f=name; '-' works as '/', letters in either case; anything else is ignored.
#pragma once

namespace dos {

// Reads every argument, the program's name included, into the option state;
// /D= creates its image file at once.
void ParseOptions(int argc, char** argv);

// Whether an argument is read as /D (an image file instead of a drive): '/'
// or '-', then D in either case, whatever follows.
bool IsConversionFileOption(const char* argument);

}  // namespace dos
