// The FAT12/FAT16 filesystem of a diskette image held in memory: its boot
// sector's layout and its FAT, read only. Every cluster number the FAT gives
// is checked against the filesystem's end, and every chain is walked over a
// set of the clusters already seen, so a damaged or crafted FAT is reported,
// never followed for ever.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

enum class FatType { Fat12, Fat16 };

// "FAT12", "FAT16".
const char* FatTypeName(FatType type);

// Where the parts of the filesystem lie, from the boot sector's parameter block.
struct FatLayout {
    FatType Type = FatType::Fat12;
    uint32_t BytesPerSector = 0;
    uint32_t SectorsPerCluster = 0;
    uint64_t FatOffset = 0;  // bytes from the start of the diskette
    uint64_t FatBytes = 0;   // one copy
    uint64_t RootOffset = 0;
    uint32_t RootEntries = 0;
    uint64_t DataOffset = 0;
    uint32_t Clusters = 0;  // data clusters, numbered from 2
    uint32_t ClusterBytes() const { return BytesPerSector * SectorsPerCluster; }
};

// The clusters walked so far: a chain that comes back to one is a loop, a
// chain that reaches one of another file or directory is cross-linked.
class ClusterClaims {
public:
    explicit ClusterClaims(uint32_t clusters) : owner_(clusters + 2, 0) {}
    // 0 when the cluster is free to take, else the chain that took it.
    uint32_t Owner(uint32_t cluster) const { return owner_[cluster]; }
    void Take(uint32_t cluster, uint32_t chain) { owner_[cluster] = chain; }
    uint32_t NewChain() { return ++chains_; }

private:
    std::vector<uint32_t> owner_;
    uint32_t chains_ = 0;
};

class FatVolume {
public:
    // The filesystem of `disk`; throws ToolError(ExitInput) when its first
    // sector holds no FAT12/FAT16 boot sector that fits the diskette (the
    // message says why, without naming the diskette).
    explicit FatVolume(std::span<const uint8_t> disk);

    const FatLayout& Layout() const { return layout_; }

    // The clusters of the chain that starts at `first`, at most `limit` of
    // them, each taken in `claims` for one new chain. Throws
    // ToolError(ExitInput) ("... of WHAT ...") when the chain starts or runs
    // past the end, reaches a free or bad cluster, loops, or meets another
    // chain.
    std::vector<uint32_t> Chain(uint32_t first, uint32_t limit, ClusterClaims& claims,
                                const std::string& what) const;

    // The bytes of one data cluster.
    std::span<const uint8_t> Cluster(uint32_t cluster) const;
    // The fixed root directory area.
    std::span<const uint8_t> RootArea() const;
    // Free clusters times their size.
    uint64_t FreeBytes() const;

private:
    uint32_t Entry(uint32_t cluster) const;
    bool EndOfChain(uint32_t value) const;
    bool Bad(uint32_t value) const;

    std::span<const uint8_t> disk_;
    FatLayout layout_;
};

}  // namespace tools
