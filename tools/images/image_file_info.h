// kova info on a diskette image file (raw or an archive), not a
// self-restoring one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Prints the image's format, geometry and bad sectors, as text or as a JSON
// document (schema kova-image/1); returns the exit code. A file that is no
// image kova can use either ends with ToolError(ExitInput), or, as JSON, with
// a document that lists the problem and that exit code.
int ShowDiskImageInfo(const std::string& path, bool asJson);

// The same for the bytes of `path` already read ("-": standard input).
int ShowDiskImageInfo(std::vector<uint8_t> bytes, const std::string& path, bool asJson);

}  // namespace tools
