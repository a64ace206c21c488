// The title of a print job of one of the label record's texts. Print queues
// name a job by its title, and some name their output after it, so that jobs
// of one title replace each other: each text of a restore, and each restored
// file, gives its jobs a title of their own.
#pragma once

#include <cstdint>
#include <string>

namespace image {

// Both restorers number the texts so: 1 label, 2 references, 3 message.
// The title is the base name of the program's file (the self-restoring file
// as it was started; "kova" when it has none) and the text's name, e.g.
// "DISK.EXE label".
std::string PrintJobTitle(const char* programName, uint16_t kind);

}  // namespace image
