// The format an image output is written in, from --format or the output's
// suffix, by the one table of tools/images/image_formats.h: kova convert and
// kova extract share it.
#pragma once

#include <optional>
#include <string>

#include "tools/images/image_formats.h"

namespace tools {

// The format --format names (`option`), else the one `outPath`'s suffix
// names, else `fallback`. Throws ToolError(ExitUsage), naming `command`, for
// a name no format has, or when neither names one and there is no fallback.
const ImageFormat& ChooseImageFormat(const std::optional<std::string>& option,
                                     const std::string& outPath, const ImageFormat* fallback,
                                     const std::string& command);

// The text of `kova convert --formats`: one line a format, its name first.
std::string ImageFormatTable();

}  // namespace tools
