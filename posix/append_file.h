// Appending to a log file that other processes may append to as well.
#pragma once

#include <string>
#include <string_view>

namespace posix {

// Opens `path` for appending (created 0644 when missing), appends `text` in one write and
// closes it; false when it could not.
bool AppendToFile(const std::string& path, std::string_view text);

}  // namespace posix
