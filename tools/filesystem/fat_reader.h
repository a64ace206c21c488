// The directories and files of a diskette's FAT12/FAT16 filesystem, read whole
// from the image in memory: long (VFAT) and short names, sizes, dates,
// attributes; and the bytes of a file. Read only and bounded: every directory
// chain is walked once over one set of clusters, directories nest at most
// MaxFatDepth deep, and a bad entry, a loop or a chain past the end ends the
// reading with one ToolError(ExitInput).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/filesystem/fat_volume.h"

namespace tools {

inline constexpr int MaxFatDepth = 64;

namespace fat_attribute {
inline constexpr uint8_t ReadOnly = 0x01;
inline constexpr uint8_t Hidden = 0x02;
inline constexpr uint8_t System = 0x04;
inline constexpr uint8_t VolumeLabel = 0x08;
inline constexpr uint8_t Directory = 0x10;
inline constexpr uint8_t Archive = 0x20;
inline constexpr uint8_t LongName = 0x0F;
}  // namespace fat_attribute

struct FatTime {
    uint16_t Year = 1980;
    uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

struct FatEntry {
    std::string Name;       // the long name when there is one, else the short name (UTF-8)
    std::string ShortName;  // "README.TXT", as DOS shows it (UTF-8 from code page 850)
    std::string LongName;   // "" when the entry has none
    uint8_t Attributes = 0;
    uint32_t Size = 0;
    uint32_t FirstCluster = 0;
    FatTime Modified;
    int Directory = -1;  // a subdirectory's index in FatTree::Directories

    bool IsDirectory() const { return Directory >= 0; }
};

struct FatDirectory {
    int Parent = -1;   // -1 for the root
    std::string Name;  // "" for the root
    int Depth = 0;
    std::vector<FatEntry> Entries;  // without "." and "..", deleted entries and the label
};

struct FatTree {
    FatLayout Layout;
    std::optional<std::string> Label;       // the root directory's volume label
    std::vector<FatDirectory> Directories;  // [0] is the root, parents before children
    uint64_t FreeBytes = 0;
    uint32_t Files = 0;  // in all directories, directories not counted
};

// Reads the whole tree. Throws ToolError(ExitInput): "no FAT filesystem: ..."
// when the diskette has none, "damaged FAT filesystem: ..." for a directory
// that loops, runs past the end or never ends, or a bad directory entry.
FatTree ReadFatTree(std::span<const uint8_t> disk);

// "/", "/DOCS/OLD".
std::string DirectoryPath(const FatTree& tree, int directory);

// Where PATH ("/DOCS/readme.txt", "DOCS", "" or "/" for the root) lies:
// entries are matched by long or short name, in any case. nullopt when it is
// not in the diskette.
struct FatPlace {
    int Directory = 0;               // the directory itself, or the one holding the file
    const FatEntry* File = nullptr;  // the file, when PATH names one
};
std::optional<FatPlace> FindFatPath(const FatTree& tree, const std::string& path);

// The bytes of a file; its chain is taken in `claims` (one ClusterClaims for
// every file copied at once, so that no cluster is copied twice). Throws
// ToolError(ExitInput) when the chain ends before the file's size, loops,
// runs past the end or meets another chain.
std::vector<uint8_t> ReadFatFile(std::span<const uint8_t> disk, const FatTree& tree,
                                 const FatEntry& file, const std::string& path,
                                 ClusterClaims& claims);

}  // namespace tools
