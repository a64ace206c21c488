#include "tools/selfrestoring/slot_marker.h"

#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/stub_slot.h"

namespace tools {
namespace {

struct Marker {
    Marker() { image::SlotMarker(Bytes); }
    uint8_t Bytes[image::SlotMarkerSize];
};

bool ReadAt(int fd, void* out, std::size_t size, uint64_t offset) {
    return pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

std::optional<uint64_t> Search(const std::vector<uint8_t>& bytes, std::size_t length,
                               uint64_t start, const Marker& marker) {
    const void* hit = memmem(bytes.data(), length, marker.Bytes, sizeof marker.Bytes);
    if (!hit) return std::nullopt;
    return start + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - bytes.data());
}

// Where the stub's writable data lie in the file: from the first writable
// section to the end of the last (they follow one another in a linked
// program). Empty when the file is no 64-bit ELF program or names none.
struct Span {
    uint64_t Offset = 0;
    uint64_t Size = 0;
};

Span WritableData(int fd, uint64_t fileSize) {
    Elf64_Ehdr header{};
    if (!ReadAt(fd, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
        return {};
    const uint64_t tableBytes = uint64_t{header.e_shnum} * sizeof(Elf64_Shdr);
    if (header.e_shoff > fileSize || tableBytes > fileSize - header.e_shoff) return {};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(fd, sections.data(), tableBytes, header.e_shoff)) return {};
    uint64_t first = fileSize, end = 0;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type != SHT_PROGBITS || (s.sh_flags & SHF_WRITE) == 0 || s.sh_offset > fileSize ||
            s.sh_size > fileSize - s.sh_offset)
            continue;
        first = std::min(first, s.sh_offset);
        end = std::max(end, s.sh_offset + s.sh_size);
    }
    // More than any stub's data: not to be trusted.
    constexpr uint64_t LargestSpan = 16 << 20;
    if (end <= first || end - first > LargestSpan) return {};
    return {first, end - first};
}

// The span is searched where the file lies in the page cache, mapped rather
// than read: no fresh memory to fault in for the tens of KB it covers.
std::optional<uint64_t> SearchWritableData(int fd, uint64_t fileSize, const Marker& marker) {
    const Span span = WritableData(fd, fileSize);
    if (span.Size == 0) return std::nullopt;
    const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t skip = span.Offset % page;
    const auto length = static_cast<std::size_t>(skip + span.Size);
    void* mapped =
        mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(span.Offset - skip));
    if (mapped == MAP_FAILED) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(mapped) + skip;
    const void* hit = memmem(bytes, span.Size, marker.Bytes, sizeof marker.Bytes);
    munmap(mapped, length);
    if (!hit) return std::nullopt;
    return span.Offset + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - bytes);
}

std::optional<uint64_t> SearchWholeFile(int fd, uint64_t fileSize, const Marker& marker) {
    std::vector<uint8_t> block(1 << 16);
    const std::size_t overlap = image::SlotMarkerSize - 1;
    for (uint64_t start = 0; start < fileSize; start += block.size() - overlap) {
        const ssize_t got = pread(fd, block.data(), block.size(), static_cast<off_t>(start));
        if (got <= 0) return std::nullopt;
        if (const auto hit = Search(block, static_cast<std::size_t>(got), start, marker))
            return hit;
        if (static_cast<std::size_t>(got) < block.size()) break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint64_t> FindSlotMarker(int fd, uint64_t fileSize) {
    const Marker marker;
    if (const auto hit = SearchWritableData(fd, fileSize, marker)) return hit;
    return SearchWholeFile(fd, fileSize, marker);
}

}  // namespace tools
