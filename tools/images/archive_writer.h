// Diskette archive files written from a raw image by libdsk's writers, in
// any format of the table in tools/images/image_formats.h but raw.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/images/archive_image.h"
#include "tools/images/geometry.h"
#include "tools/images/image_formats.h"

namespace tools {

// The archive file holding `disk` (cylinder, head, sector order) laid out as
// `geometry`, in `format`. `bad` are the sectors the source holds no good
// data for: a format that MarksBadSectors records them as such (their bytes
// in `disk` kept for a data error, none for a missing one); the caller
// refuses or fills them for the others. Throws ToolError(ExitOutput) when
// libdsk fails; the caller checks WhyFormatCannotHold first.
std::vector<uint8_t> MakeArchiveFile(const std::vector<uint8_t>& disk,
                                     const media::Geometry& geometry, const ImageFormat& format,
                                     const std::vector<BadSector>& bad);

}  // namespace tools
