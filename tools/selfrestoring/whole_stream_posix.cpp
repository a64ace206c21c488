#include "tools/selfrestoring/whole_stream.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "image/container.h"
#include "image/record_parser.h"

namespace tools {
namespace {

// A read-only mapping of part of a file, unmapped when it goes.
class Mapping {
public:
    Mapping(int fd, uint64_t offset, std::size_t length) {
        const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        skip_ = static_cast<std::size_t>(offset % page);
        size_ = skip_ + length;
        void* at =
            mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset - skip_));
        base_ = at == MAP_FAILED ? nullptr : static_cast<uint8_t*>(at);
    }
    ~Mapping() {
        if (base_) munmap(base_, size_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    const uint8_t* Data() const { return base_ ? base_ + skip_ : nullptr; }

private:
    uint8_t* base_ = nullptr;
    std::size_t skip_ = 0;
    std::size_t size_ = 0;
};

constexpr std::size_t HugePage = std::size_t{2} << 20;

}  // namespace

RecordBuffer::RecordBuffer(std::size_t size) {
    // Room to start the buffer on a huge-page boundary.
    mapped_ = (size + HugePage - 1) / HugePage * HugePage + HugePage;
    mapping_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        return;
    }
    const auto start = (reinterpret_cast<uintptr_t>(mapping_) + HugePage - 1) / HugePage * HugePage;
    data_ = reinterpret_cast<uint8_t*>(start);
    // Only a hint: without huge pages the buffer is the same, in small pages.
    // (All of the mapping, so that it stays one area of memory.)
    madvise(mapping_, mapped_, MADV_HUGEPAGE);
}

RecordBuffer::~RecordBuffer() {
    if (mapping_) munmap(mapping_, mapped_);
}

RecordBuffer::RecordBuffer(RecordBuffer&& other) noexcept
    : mapping_(other.mapping_), mapped_(other.mapped_), data_(other.data_) {
    other.mapping_ = nullptr;
    other.data_ = nullptr;
}

std::size_t RecordStreamBound(uint64_t sectorBytes) {
    constexpr std::size_t TextRecordLimit = image::RecordHeaderSize + 65535;
    return static_cast<std::size_t>(sectorBytes) + 1 + 2 * TextRecordLimit + image::ChunkSize;
}

std::optional<InflatedStream> InflateWholeStream(int fd, uint64_t offset, uint32_t length,
                                                 std::size_t bound) {
    // More than any diskette holds: a header that is not to be trusted.
    constexpr std::size_t LargestBound = std::size_t{16} << 20;
    if (length == 0 || bound > LargestBound) return std::nullopt;
    const Mapping stream(fd, offset, length);
    if (!stream.Data()) return std::nullopt;
    InflatedStream out(bound);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!out.Bytes.Data() || !decompressor) {
        libdeflate_free_decompressor(decompressor);
        return std::nullopt;
    }
    std::size_t used = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor, stream.Data(), length, out.Bytes.Data(), bound, &used, &out.Size);
    libdeflate_free_decompressor(decompressor);
    if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
    return out;
}

}  // namespace tools
