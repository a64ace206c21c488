// Bad sectors marked in an ImageDisk file that libdsk wrote: libdsk's writing
// calls have no way to say that a sector was unreadable, ImageDisk's records
// do ("data with a data error", "data unavailable").
#pragma once

#include <cstdint>
#include <vector>

#include "tools/images/archive_image.h"

namespace tools {

// `file` with the record of each of `bad` rewritten: a data error keeps its
// bytes under the record type that says so, a missing sector becomes "data
// unavailable". Throws ToolError(ExitOutput) when `file` is no ImageDisk file
// of the layout libdsk writes or lacks one of the sectors.
std::vector<uint8_t> MarkImageDiskSectors(const std::vector<uint8_t>& file,
                                          const std::vector<BadSector>& bad);

}  // namespace tools
