/*
 * Inflates a raw DEFLATE stream from a mapped part of a file into a heap buffer in one call. The
 * mapping lasts only for the call, while the buffer passes to the caller with the size actually
 * produced.
 */
#include "tools/whole_stream.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "image/container.h"
#include "image/record_parser.h"

namespace tools {
namespace {

// A read-only mapping of part of a file, unmapped when it goes.
class Mapping {
public:
    Mapping(int fd, uint64_t offset, std::size_t length) {
        const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        // mmap needs a page-aligned offset: with 4096-byte pages, offset 5000 maps from 4096 and
        // skips 904 bytes.
        skip_ = static_cast<std::size_t>(offset % page);
        size_ = skip_ + length;
        void* at =
            mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset - skip_));
        base_ = at == MAP_FAILED ? nullptr : static_cast<uint8_t*>(at);
    }
    ~Mapping() {
        if (base_) munmap(base_, size_);
    }
    // A copy would unmap the same pages a second time.
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    const uint8_t* Data() const { return base_ ? base_ + skip_ : nullptr; }

private:
    uint8_t* base_ = nullptr;
    std::size_t skip_ = 0;
    std::size_t size_ = 0;
};

}  // namespace

std::size_t RecordStreamBound(uint64_t sectorBytes) {
    constexpr std::size_t TextRecordLimit = image::RecordHeaderSize + 65535;
    return static_cast<std::size_t>(sectorBytes) + 1 + 2 * TextRecordLimit + image::ChunkSize;
}

std::optional<InflatedStream> InflateWholeStream(int fd, uint64_t offset, uint32_t length,
                                                 std::size_t bound) {
    // More than any diskette holds: a header that is not to be trusted.
    constexpr std::size_t LargestBound = std::size_t{16} << 20;
    // Checked before anything is mapped or allocated, so an oversized bound costs no memory.
    if (length == 0 || bound > LargestBound) return std::nullopt;
    const Mapping stream(fd, offset, length);
    if (!stream.Data()) return std::nullopt;
    InflatedStream out;
    // With nothrow, a failed allocation gives null and ends in an empty result instead of an
    // exception.
    out.Bytes.reset(new (std::nothrow) uint8_t[bound]);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!out.Bytes || !decompressor) {
        // Either one may be missing here; libdeflate accepts null when freeing.
        libdeflate_free_decompressor(decompressor);
        return std::nullopt;
    }
    std::size_t used = 0;
    // Passing &out.Size allows output shorter than bound; output that would exceed it is an error.
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor, stream.Data(), length, out.Bytes.get(), bound, &used, &out.Size);
    libdeflate_free_decompressor(decompressor);
    if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
    return out;
}

}  // namespace tools
