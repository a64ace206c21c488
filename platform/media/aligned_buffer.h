// A page-aligned transfer buffer for O_DIRECT reads and writes, grown as needed and kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace media {

class AlignedBuffer {
public:
    AlignedBuffer() = default;
    ~AlignedBuffer() { std::free(data_); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    // A buffer of at least `size` bytes (a multiple of 512 rounded up), or null without memory.
    std::uint8_t* Get(std::size_t size) {
        size = (size + 511) / 512 * 512;
        if (size <= capacity_) return data_;
        void* p = nullptr;
        if (::posix_memalign(&p, 4096, size) != 0) return nullptr;
        std::free(data_);
        data_ = static_cast<std::uint8_t*>(p);
        capacity_ = size;
        return data_;
    }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace media
