// Self-restoring files for the window restorer's tests, built with the real
// kova tool and stub; the file helpers come from the tests' support library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace os2test {

using kovatest::ReadBytes;
using kovatest::ReadText;
using kovatest::TempDir;
using kovatest::WriteBytes;
using kovatest::WriteText;

// 1.44 MB of pseudo-random sector data (no boot sector, so the size decides
// the geometry: 80 cylinders, 2 heads, 18 sectors).
std::vector<uint8_t> RandomDiskette(uint32_t seed, std::size_t size = 1474560);

struct BuiltImage {
    std::string Path;               // the self-restoring file
    std::vector<uint8_t> Diskette;  // what it restores
    bool Built = false;
    std::string Output;  // what kova said
};

// Texts of the label record used by the tests; lines end in LF (kova turns
// them into CR LF).
inline constexpr const char* LabelText = "Kova test diskette\nSecond label line\n";
inline constexpr const char* MessageText = "Handle with care\n";
inline constexpr const char* ReferencesText = "Technical data: none\n";

// Builds dir/name.exe from a random diskette with the three texts, and with
// a password when `password` is not empty.
BuiltImage BuildImage(const TempDir& dir, const std::string& name, const std::string& password = "",
                      bool withTexts = true);

}  // namespace os2test
