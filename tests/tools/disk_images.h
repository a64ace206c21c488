// Real FAT12 diskette images for the tests, made with mkfs.fat or mformat and
// filled with mcopy.
#pragma once

#include <string>

namespace kovatest {

enum class Formatter { MkfsFat, Mformat };

// Makes a `kilobytes` diskette image at `path` with a few files on it.
// Returns "" on success, else why it could not (a tool is missing or failed).
std::string MakeFatImage(const std::string& path, int kilobytes, Formatter formatter,
                         const std::string& workDir);

}  // namespace kovatest
