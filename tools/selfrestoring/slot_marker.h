// Where a self-restoring file's stub keeps its slot: the marker, the image
// offset and the password base that the builder filled in.
#pragma once

#include <cstdint>
#include <optional>

namespace tools {

// The offset of the slot marker in the open file of `fileSize` bytes. A stub
// program keeps its slot among its initialised data, so the writable sections
// its ELF header names are looked through first; a file without them, or
// without the marker there, is searched whole.
std::optional<uint64_t> FindSlotMarker(int fd, uint64_t fileSize);

}  // namespace tools
