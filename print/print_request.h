// Printing the three texts of the label record: each request writes one
// text and CR LF to a parallel port, the default printer's port or a file, on
// a short-lived thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os2 {

enum PrintKind : uint16_t {
    PrintLabel = 1,       // label record text 0
    PrintReferences = 2,  // text 2
    PrintMessage = 3,     // text 1, the message to the user
};

// A whole path typed as a print file's name: 260 characters, in UTF-8 (up to
// three bytes each), and the NUL.
inline constexpr std::size_t PrintTargetSize = 260 * 3 + 1;
inline constexpr unsigned PrintThreadStackSize = 14048;

// The name of the device or file a request opens, as the last target choice
// left it.
extern char PrintTarget[PrintTargetSize];

// Finds the target when the command line chose none, asking the user when
// needed: 0 to go on, 1 to print nothing. The dialogs install theirs
// (pm/print_target.h) at start-up; while none is installed nothing is found.
using PrintTargetFinder = uint16_t (*)(char* buffer, uint16_t capacity);
extern PrintTargetFinder FindTarget;

// Starts one print of `kind`; returns 0 at once. Without a command-line
// choice the target is found first (FindTarget) and copied into `target`; a
// request that finds none prints nothing. The request keeps its own copy of
// the kind and target, so later requests cannot change them.
uint16_t StartPrint(uint16_t kind, char* target);

// The label record text a kind prints ("" when the record is not read yet).
const char* PrintText(uint16_t kind);

}  // namespace os2
