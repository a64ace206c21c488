// The record stream of a self-restoring file inflated in one call (libdeflate)
// from the file mapped into memory: the fast way for the tools, which hold the
// whole diskette anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tools {

// Anonymous memory for the inflated records, mapped rather than taken from
// the heap and asked for in huge pages: the kernel then provides a diskette's
// megabytes in a few page faults instead of hundreds.
class RecordBuffer {
public:
    explicit RecordBuffer(std::size_t size);
    ~RecordBuffer();
    RecordBuffer(RecordBuffer&& other) noexcept;
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;
    RecordBuffer& operator=(RecordBuffer&&) = delete;

    uint8_t* Data() const { return data_; }  // null when the memory could not be had

private:
    void* mapping_ = nullptr;
    std::size_t mapped_ = 0;
    uint8_t* data_ = nullptr;
};

struct InflatedStream {
    explicit InflatedStream(std::size_t bound) : Bytes(bound) {}
    RecordBuffer Bytes;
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
