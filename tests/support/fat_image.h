// Real FAT12 diskette images for the tests, made with mkfs.fat or mformat and
// filled with mcopy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovatest {

enum class Formatter { MkfsFat, Mformat };

struct FatFile {
    std::string Name;  // on the diskette, e.g. "README.TXT"
    std::vector<std::uint8_t> Bytes;
};

// Makes a `kilobytes` diskette image labelled KOVATEST at `path` holding
// `files`; `workDir` takes the files on their way. Returns "" on success,
// else why it could not (a tool is missing or failed).
std::string MakeFatImage(const std::string& path, int kilobytes, Formatter formatter,
                         const std::vector<FatFile>& files, const std::string& workDir);

}  // namespace kovatest
