// Reads a small text file (a faults file, a /sys attribute) whole, with plain
// system calls: the restorers carry no stream library.
#pragma once

#include <optional>
#include <string>

namespace media {

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> ReadSmallFile(const std::string& path);

}  // namespace media
