// kova info on a diskette image file (raw or an archive), not a
// self-restoring one.
#pragma once

#include <string>

namespace tools {

// Prints the image's format, geometry and bad sectors, as text or as a JSON
// document (schema kova-image/1); returns the exit code. Throws
// ToolError(ExitInput) when the file is no image kova can use either.
int ShowDiskImageInfo(const std::string& path, bool asJson);

}  // namespace tools
