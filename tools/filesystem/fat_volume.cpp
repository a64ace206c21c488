/*
 * Turns the boot sector's parameter block into byte offsets and a cluster count, then follows
 * cluster chains through the FAT with them. LayoutOf runs once, while the volume is built, and
 * refuses areas that don't fit the image or a FAT too short for its clusters; Entry, Cluster and
 * RootArea rely on this and index the bytes without checks of their own. Chain gets its links from
 * Entry and records ownership in the caller's ClusterClaims, and the numbers it returns can be
 * handed to Cluster.
 */
#include "tools/filesystem/fat_volume.h"

#include <bit>

#include "encoding/bpb.h"
#include "encoding/byte_order.h"
#include "tools/output/tool_error.h"

namespace tools {
namespace {

// The parameter block follows the jump and the OEM name.
constexpr std::size_t BpbOffset = 11;
// Below this many clusters a FAT has 12-bit entries, below the second 16-bit ones.
constexpr uint32_t Fat16Clusters = 4085;
constexpr uint32_t Fat32Clusters = 65525;

[[noreturn]] void NoFilesystem(const std::string& why) {
    throw ToolError(ExitInput, "no FAT filesystem: " + why);
}

FatLayout LayoutOf(std::span<const uint8_t> disk) {
    if (disk.size() < 512) NoFilesystem("the diskette is smaller than one boot sector");
    if (disk[0] != 0xEB && disk[0] != 0xE9)
        NoFilesystem("the first sector does not begin with a boot sector's jump");
    const encoding::Bpb bpb = encoding::ReadBpb(disk.data() + BpbOffset);
    const uint32_t bps = bpb.bytesPerSector;
    if (bps < 128 || bps > 4096 || !std::has_single_bit(bps))
        NoFilesystem("the boot sector gives " + std::to_string(bps) + " bytes a sector");
    if (bpb.sectorsPerCluster == 0 || !std::has_single_bit(unsigned{bpb.sectorsPerCluster}))
        NoFilesystem("the boot sector gives " + std::to_string(bpb.sectorsPerCluster) +
                     " sectors a cluster");
    if (bpb.reservedSectors == 0 || bpb.fatCount == 0 || bpb.sectorsPerFat == 0 ||
        bpb.rootEntries == 0)
        NoFilesystem("the boot sector gives no reserved sector, FAT or root directory");
    // The large count is used only when the first one is zero.
    const uint64_t total = bpb.totalSectors ? bpb.totalSectors : bpb.largeTotalSectors;
    // Later offsets are held below this total, so this one comparison keeps the FATs, the root
    // directory and the data inside the image.
    if (total * bps > disk.size())
        NoFilesystem("the boot sector gives " + std::to_string(total) + " sectors of " +
                     std::to_string(bps) + " bytes, more than the diskette holds");
    FatLayout l;
    l.BytesPerSector = bps;
    l.SectorsPerCluster = bpb.sectorsPerCluster;
    l.FatOffset = uint64_t{bpb.reservedSectors} * bps;
    l.FatBytes = uint64_t{bpb.sectorsPerFat} * bps;
    // The root directory follows all the FAT copies, though Entry reads only the first one.
    l.RootOffset = l.FatOffset + bpb.fatCount * l.FatBytes;
    l.RootEntries = bpb.rootEntries;
    // Rounded up to whole sectors: 224 entries take 7168 bytes, which is 14 sectors of 512, and a
    // 225th would take a fifteenth.
    const uint64_t rootSectors = (uint64_t{bpb.rootEntries} * 32 + bps - 1) / bps;
    const uint64_t dataSector = l.RootOffset / bps + rootSectors;
    if (dataSector >= total) NoFilesystem("the boot sector leaves no room for data");
    l.DataOffset = dataSector * bps;
    // The division drops sectors at the end that don't fill a whole cluster.
    l.Clusters = static_cast<uint32_t>((total - dataSector) / l.SectorsPerCluster);
    if (l.Clusters == 0) NoFilesystem("the boot sector leaves no room for a cluster");
    if (l.Clusters >= Fat32Clusters) NoFilesystem("a FAT32 filesystem, which kova does not read");
    // The cluster count alone decides the width of an entry: 4084 clusters make a FAT12, 4085 a
    // FAT16.
    l.Type = l.Clusters < Fat16Clusters ? FatType::Fat12 : FatType::Fat16;
    // Data clusters are numbered from 2, so the FAT has two more entries than there are clusters.
    const uint64_t entries = uint64_t{l.Clusters} + 2;
    // A 12-bit entry takes one and a half bytes, rounded up: 2847 clusters give 2849 entries and
    // need 4274 bytes.
    const uint64_t needed = l.Type == FatType::Fat12 ? (entries * 3 + 1) / 2 : entries * 2;
    if (needed > l.FatBytes)
        NoFilesystem("its FAT of " + std::to_string(l.FatBytes) + " bytes is too small for " +
                     std::to_string(l.Clusters) + " clusters");
    return l;
}

}  // namespace

const char* FatTypeName(FatType type) { return type == FatType::Fat12 ? "FAT12" : "FAT16"; }

// Only the span is kept, so the image's bytes must outlive the volume.
FatVolume::FatVolume(std::span<const uint8_t> disk) : disk_(disk), layout_(LayoutOf(disk)) {}

// Takes a cluster below Clusters + 2 and does not check it; Chain tests each link before it comes
// here.
uint32_t FatVolume::Entry(uint32_t cluster) const {
    const uint8_t* fat = disk_.data() + layout_.FatOffset;
    if (layout_.Type == FatType::Fat16) return encoding::GetU16(fat + cluster * 2);
    // Two 12-bit entries share three bytes. Cluster 2 starts at byte 3 and takes the low 12 bits
    // of the pair read there; cluster 3 starts at byte 4 and takes the high 12 bits.
    const uint32_t pair = encoding::GetU16(fat + cluster * 3 / 2);
    return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

bool FatVolume::EndOfChain(uint32_t value) const {
    return value >= (layout_.Type == FatType::Fat12 ? 0xFF8u : 0xFFF8u);
}

bool FatVolume::Bad(uint32_t value) const {
    return value == (layout_.Type == FatType::Fat12 ? 0xFF7u : 0xFFF7u);
}

// The claims must be made for this volume's cluster count, since they are indexed without a check.
// A chain that ends before the limit is returned short and without an error, so the caller has to
// compare the length. Clusters taken before a throw stay taken.
std::vector<uint32_t> FatVolume::Chain(uint32_t first, uint32_t limit, ClusterClaims& claims,
                                       const std::string& what) const {
    const uint32_t end = layout_.Clusters + 2;
    const auto damaged = [&](const std::string& why) -> ToolError {
        return ToolError(ExitInput, "damaged FAT filesystem: " + what + " " + why);
    };
    // Checked even when the limit is 0, so an empty file that has no first cluster must not be
    // passed in.
    if (first < 2 || first >= end)
        throw damaged("starts at cluster " + std::to_string(first) + ", past the end");
    const uint32_t chain = claims.NewChain();
    std::vector<uint32_t> clusters;
    uint32_t cluster = first;
    while (clusters.size() < limit) {
        // Chain numbers start at 1, which leaves 0 to mean a free cluster. Our own number here
        // means a loop, another one a cross-link.
        if (const uint32_t owner = claims.Owner(cluster))
            throw damaged(owner == chain
                              ? "loops: its chain comes back to cluster " + std::to_string(cluster)
                              : "is cross-linked: cluster " + std::to_string(cluster) +
                                    " belongs to another file or directory too");
        claims.Take(cluster, chain);
        clusters.push_back(cluster);
        const uint32_t next = Entry(cluster);
        if (EndOfChain(next)) break;
        // With enough clusters in hand the next link is not judged, so a bad value after the last
        // wanted cluster is no error.
        if (clusters.size() == limit) break;
        if (next == 0)
            throw damaged("runs into a free cluster after cluster " + std::to_string(cluster));
        if (Bad(next))
            throw damaged("runs into a cluster marked bad after cluster " +
                          std::to_string(cluster));
        if (next < 2 || next >= end)
            throw damaged("points past the end: cluster " + std::to_string(cluster) +
                          " is followed by " + std::to_string(next));
        cluster = next;
    }
    return clusters;
}

std::span<const uint8_t> FatVolume::Cluster(uint32_t cluster) const {
    // The cluster must be 2 or more, as the subtraction is unsigned and would wrap.
    const uint64_t offset = layout_.DataOffset + uint64_t{cluster - 2} * layout_.ClusterBytes();
    return disk_.subspan(offset, layout_.ClusterBytes());
}

std::span<const uint8_t> FatVolume::RootArea() const {
    return disk_.subspan(layout_.RootOffset, std::size_t{layout_.RootEntries} * 32);
}

uint64_t FatVolume::FreeBytes() const {
    uint64_t free = 0;
    for (uint32_t c = 2; c < layout_.Clusters + 2; ++c) free += Entry(c) == 0;
    return free * layout_.ClusterBytes();
}

}  // namespace tools
