// The record stream of a self-restoring file inflated in one call (libdeflate)
// from the file mapped into memory: the fast way for the tools, which hold the
// whole diskette anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace tools {

struct InflatedStream {
    std::unique_ptr<uint8_t[]> Bytes;
    std::size_t Size = 0;
};

// The most record bytes a stream can hold: the sector data of the geometry,
// the two text records at their largest, and a chunk of padding.
std::size_t RecordStreamBound(uint64_t sectorBytes);

// Inflates the LENGTH-byte raw DEFLATE stream at OFFSET of the open file fd
// into at most `bound` bytes. Empty when the stream does not decode into the
// bound, for whatever reason; the caller then takes the streaming path, which
// tells what is wrong.
std::optional<InflatedStream> InflateWholeStream(int fd, uint64_t offset, uint32_t length,
                                                 std::size_t bound);

}  // namespace tools
