/*
 * Finds the file offset of the slot marker in an open file. The writable ELF sections are searched
 * first; when they yield nothing, because the file is not a 64-bit ELF, a read failed or the
 * marker lies elsewhere, the whole file is scanned block by block. Both paths share one buffer
 * search that turns a hit into a file offset, and pread leaves the descriptor's position alone.
 */
#include "tools/slot_marker.h"

#include <elf.h>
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

// A short read counts as failure, so a true result means the whole buffer was filled.
bool ReadAt(int fd, void* out, std::size_t size, uint64_t offset) {
    return pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

std::optional<uint64_t> Search(const std::vector<uint8_t>& bytes, std::size_t length,
                               uint64_t start, const Marker& marker) {
    const void* hit = memmem(bytes.data(), length, marker.Bytes, sizeof marker.Bytes);
    if (!hit) return std::nullopt;
    return start + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - bytes.data());
}

// The stub's writable data sections, in file order, as (offset, size).
std::vector<Elf64_Shdr> WritableSections(int fd, uint64_t fileSize) {
    Elf64_Ehdr header{};
    if (!ReadAt(fd, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
        return {};
    const uint64_t tableBytes = uint64_t{header.e_shnum} * sizeof(Elf64_Shdr);
    // Comparing by subtraction avoids a sum that could wrap for a huge e_shoff; the first test
    // keeps the subtraction from going below zero.
    if (header.e_shoff > fileSize || tableBytes > fileSize - header.e_shoff) return {};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(fd, sections.data(), tableBytes, header.e_shoff)) return {};
    // SHT_PROGBITS excludes sections such as .bss that have no bytes in the file. The range test
    // also caps the buffer SearchSections allocates at the file size.
    std::erase_if(sections, [fileSize](const Elf64_Shdr& s) {
        return s.sh_type != SHT_PROGBITS || (s.sh_flags & SHF_WRITE) == 0 ||
               s.sh_offset > fileSize || s.sh_size > fileSize - s.sh_offset;
    });
    std::sort(sections.begin(), sections.end(),
              [](const Elf64_Shdr& a, const Elf64_Shdr& b) { return a.sh_offset < b.sh_offset; });
    return sections;
}

std::optional<uint64_t> SearchSections(int fd, uint64_t fileSize, const Marker& marker) {
    std::vector<uint8_t> bytes;
    for (const Elf64_Shdr& section : WritableSections(fd, fileSize)) {
        bytes.resize(section.sh_size);
        if (!ReadAt(fd, bytes.data(), bytes.size(), section.sh_offset)) return std::nullopt;
        if (const auto hit = Search(bytes, bytes.size(), section.sh_offset, marker)) return hit;
    }
    return std::nullopt;
}

std::optional<uint64_t> SearchWholeFile(int fd, uint64_t fileSize, const Marker& marker) {
    std::vector<uint8_t> block(1 << 16);
    // Consecutive blocks share this many bytes, so a marker cut by the end of one block is whole
    // in the next.
    const std::size_t overlap = image::SlotMarkerSize - 1;
    for (uint64_t start = 0; start < fileSize; start += block.size() - overlap) {
        const ssize_t got = pread(fd, block.data(), block.size(), static_cast<off_t>(start));
        if (got <= 0) return std::nullopt;
        // Only the bytes just read are searched, since the tail of the block may still hold the
        // previous one.
        if (const auto hit = Search(block, static_cast<std::size_t>(got), start, marker))
            return hit;
        if (static_cast<std::size_t>(got) < block.size()) break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint64_t> FindSlotMarker(int fd, uint64_t fileSize) {
    const Marker marker;
    if (const auto hit = SearchSections(fd, fileSize, marker)) return hit;
    return SearchWholeFile(fd, fileSize, marker);
}

}  // namespace tools
