/*
 * Reads the directories and files of a FAT diskette image held in memory. ReadFatTree starts at
 * the root area and walks the directories level by level; ParseEntries decodes each one's 32-byte
 * entries, with LongNameCollector joining long names to the short entries they precede. The
 * resulting tree links directories by index, with the root at 0. FindFatPath looks a path up in
 * that tree, and ReadFatFile then fetches the contents of a file entry from the same image. Damage
 * throws ToolError through Damaged, while a path that is not there gives nullopt.
 */
#include "tools/filesystem/fat_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "encoding/byte_order.h"
#include "encoding/cp850.h"
#include "encoding/utf8.h"
#include "tools/output/tool_error.h"

namespace tools {
namespace {

constexpr std::size_t EntryBytes = 32;
constexpr uint8_t EndMark = 0x00;
constexpr uint8_t DeletedMark = 0xE5;
constexpr uint8_t KanjiE5 = 0x05;  // stands for a name whose first byte is 0xE5
// Windows NT's flags for a short name shown in lower case.
constexpr uint8_t LowerBase = 0x08;
constexpr uint8_t LowerExtension = 0x10;
constexpr int LongNameParts = 20;  // 255 characters, 13 an entry
constexpr uint8_t LastPart = 0x40;

[[noreturn]] void Damaged(const std::string& why) {
    throw ToolError(ExitInput, "damaged FAT filesystem: " + why);
}

// UTF-16 as a long name holds it; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<char16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The ++i steps over the
            // second half, so that it is not taken again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        encoding::AppendUtf8(out, c);
    }
    return out;
}

// A name no host folder could take as one file name: empty, "." or "..",
// holding a control character or a path separator.
bool UnusableName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return true;
    return std::any_of(name.begin(), name.end(), [](char c) {
        // char may be signed; without the cast, each byte of a non-ASCII UTF-8 character would be
        // negative and pass for a control character.
        const auto b = static_cast<uint8_t>(c);
        return b < 0x20 || b == 0x7F || c == '/' || c == '\\';
    });
}

// Rotates the sum right by one bit and adds the next byte, modulo 256: after 'A' (0x41), 'B' makes
// it 0xA0 + 0x42 = 0xE2. It must run over the 11 bytes as they stand on the disk, so For passes
// the raw entry and not a name that ShortName has changed.
uint8_t ShortNameChecksum(const uint8_t* name) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

std::string Trimmed(std::string_view field) {
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    return std::string(field);
}

// The entry holds 8 bytes of base and 3 of extension, padded with spaces and without a dot:
// "README  TXT" becomes "README.TXT", or "readme.TXT" when the LowerBase flag is set.
std::string ShortName(const uint8_t* entry) {
    std::array<uint8_t, 11> raw;
    std::copy(entry, entry + 11, raw.begin());
    // ParseEntries tests for DeletedMark on the raw entry before it calls this, so the restored
    // 0xE5 is not mistaken for a deletion.
    if (raw[0] == KanjiE5) raw[0] = DeletedMark;
    std::string base = Trimmed({reinterpret_cast<const char*>(raw.data()), 8});
    std::string extension = Trimmed({reinterpret_cast<const char*>(raw.data() + 8), 3});
    // Runs before the conversion to UTF-8 and touches A to Z alone, so code page 850 letters
    // outside ASCII keep their bytes.
    const auto lower = [](std::string& s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    };
    if (entry[12] & LowerBase) lower(base);
    if (entry[12] & LowerExtension) lower(extension);
    return cp850::ToUtf8(extension.empty() ? base : base + "." + extension);
}

// Both words are packed bit fields: date 0x5A21 is 45, 1, 1, so 2025-01-01, and time 0x6C2F is
// 13:33 and 15 two-second steps, so 13:33:30. The values are passed on as stored: a date of 0
// gives month 0 and day 0 of 1980.
FatTime TimeOf(const uint8_t* entry) {
    const uint16_t time = encoding::GetU16(entry + 22);
    const uint16_t date = encoding::GetU16(entry + 24);
    FatTime t;
    t.Year = static_cast<uint16_t>(1980 + (date >> 9));
    t.Month = static_cast<uint8_t>((date >> 5) & 0x0F);
    t.Day = static_cast<uint8_t>(date & 0x1F);
    t.Hour = static_cast<uint8_t>(time >> 11);
    t.Minute = static_cast<uint8_t>((time >> 5) & 0x3F);
    t.Second = static_cast<uint8_t>((time & 0x1F) * 2);
    return t;
}

// The parts of a long name as its entries come, last part first; given to
// the short entry that follows them when their checksum is that entry's.
class LongNameCollector {
public:
    void Take(const uint8_t* entry) {
        const int part = entry[0] & 0x1F;
        // The part with this flag comes first and tells how many there are: 0x43 opens a name of
        // three parts, which 0x02 and 0x01 must follow. It also drops whatever an unfinished name
        // left behind.
        if (entry[0] & LastPart) {
            parts_.assign(part, {});
            next_ = part;
            checksum_ = entry[13];
        }
        // Since next_ is never above the size of parts_, a part equal to next_ and not 0 is a
        // valid index below. A part out of order or with another checksum drops the whole name,
        // and its short name serves instead.
        if (part == 0 || part > LongNameParts || part != next_ || entry[13] != checksum_) {
            Reset();
            return;
        }
        // The 13 characters lie in three groups, around the attribute, type and checksum at 11 to
        // 13 and the cluster field at 26.
        static constexpr int offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        std::vector<char16_t>& units = parts_[part - 1];
        for (int offset : offsets) units.push_back(encoding::GetU16(entry + offset));
        --next_;
    }

    // The long name for this short entry, or "" when the parts do not belong to it.
    std::string For(const uint8_t* entry) {
        std::string name;
        // next_ is 0 only when each part down to the first has come. The checksum ties the parts
        // to this entry; parts left by a program that knows no long names would otherwise name the
        // wrong file.
        if (!parts_.empty() && next_ == 0 && ShortNameChecksum(entry) == checksum_) {
            std::vector<char16_t> units;
            for (const auto& part : parts_) units.insert(units.end(), part.begin(), part.end());
            // A name that does not fill its last part ends in a zero, with padding after it. One
            // of exactly 13 or 26 characters has no zero, and then nothing is cut.
            const auto end = std::find(units.begin(), units.end(), u'\0');
            units.erase(end, units.end());
            name = Utf16ToUtf8(units);
        }
        // Done whether or not the name matched, so parts serve at most the one entry that follows
        // them.
        Reset();
        return name;
    }

    void Reset() {
        parts_.clear();
        next_ = -1;
    }

private:
    std::vector<std::vector<char16_t>> parts_;
    // The part number due next, counting down; 0 when the name is complete, -1 when none is being
    // collected.
    int next_ = -1;
    uint8_t checksum_ = 0;
};

// What one directory's entries give, in the order they stand.
struct ReadDirectory {
    std::vector<FatEntry> Entries;
    std::optional<std::string> Label;
};

ReadDirectory ParseEntries(std::span<const uint8_t> bytes, const std::string& where) {
    ReadDirectory read;
    LongNameCollector longName;
    for (std::size_t at = 0; at + EntryBytes <= bytes.size(); at += EntryBytes) {
        const uint8_t* e = bytes.data() + at;
        // An end mark closes the directory: bytes after it are not entries, whatever they hold.
        if (e[0] == EndMark) break;
        const uint8_t attributes = e[11];
        if (e[0] == DeletedMark) {
            longName.Reset();
            continue;
        }
        // A long-name entry has the volume-label bit set as well, so this test must come before
        // the one for labels.
        if ((attributes & 0x3F) == fat_attribute::LongName) {
            longName.Take(e);
            continue;
        }
        // Called for labels too, so that parts standing before a label do not carry over to the
        // next file.
        const std::string longText = longName.For(e);
        if (attributes & fat_attribute::VolumeLabel) {
            if (!read.Label)
                read.Label = cp850::ToUtf8(Trimmed({reinterpret_cast<const char*>(e), 11}));
            continue;
        }
        FatEntry entry;
        entry.ShortName = ShortName(e);
        entry.LongName = longText;
        entry.Name = longText.empty() ? entry.ShortName : longText;
        entry.Attributes = attributes;
        entry.Size = encoding::GetU32(e + 28);
        entry.FirstCluster = encoding::GetU16(e + 26);
        entry.Modified = TimeOf(e);
        const bool directory = attributes & fat_attribute::Directory;
        // These two point to the directory itself and its parent; following them would make the
        // walk go round in circles.
        if (directory && (entry.ShortName == "." || entry.ShortName == "..")) continue;
        const std::string entryName = "entry " + std::to_string(at / EntryBytes) + " of " + where;
        if (UnusableName(entry.ShortName) || (!longText.empty() && UnusableName(longText)))
            Damaged("bad directory entry: " + entryName + " has no usable name");
        // An empty file rightly has cluster 0, as no cluster was given to it.
        if (!directory && entry.Size > 0 && entry.FirstCluster == 0)
            Damaged("bad directory entry: " + entryName + " holds " + std::to_string(entry.Size) +
                    " bytes and no cluster");
        read.Entries.push_back(std::move(entry));
    }
    return read;
}

}  // namespace

std::string DirectoryPath(const FatTree& tree, int directory) {
    std::vector<const std::string*> names;
    // Climbs from child to parent, so the names come deepest first and are joined in reverse. It
    // ends because ReadFatTree gives each directory a higher index than its parent.
    for (int d = directory; d > 0; d = tree.Directories[d].Parent)
        names.push_back(&tree.Directories[d].Name);
    if (names.empty()) return "/";
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + **it;
    return path;
}

FatTree ReadFatTree(std::span<const uint8_t> disk) {
    const FatVolume volume(disk);
    FatTree tree;
    tree.Layout = volume.Layout();
    tree.FreeBytes = volume.FreeBytes();
    tree.Directories.push_back({});
    ClusterClaims claims(tree.Layout.Clusters);
    // Runs parallel to tree.Directories: the two grow together, so index d means the same
    // directory in both.
    std::vector<uint32_t> firstClusters = {0};  // of each directory; 0: the root area
    // The list grows while it is walked, hence the index and the fresh size() each round. If the
    // root holds A and B, and A holds C, the order is root, A, B, C.
    for (std::size_t d = 0; d < tree.Directories.size(); ++d) {
        const std::string where = "the directory " + DirectoryPath(tree, static_cast<int>(d));
        // Holds the joined clusters that `bytes` views, so it must live until ParseEntries is
        // done.
        std::vector<uint8_t> chained;
        std::span<const uint8_t> bytes = volume.RootArea();
        if (d > 0) {
            for (uint32_t c : volume.Chain(firstClusters[d], tree.Layout.Clusters, claims, where)) {
                const auto cluster = volume.Cluster(c);
                chained.insert(chained.end(), cluster.begin(), cluster.end());
            }
            bytes = chained;
        }
        ReadDirectory read = ParseEntries(bytes, where);
        if (d == 0) tree.Label = read.Label;
        const int depth = tree.Directories[d].Depth + 1;
        for (FatEntry& entry : read.Entries) {
            if (!(entry.Attributes & fat_attribute::Directory)) {
                ++tree.Files;
                continue;
            }
            if (depth > MaxFatDepth)
                Damaged(where + " holds directories nested deeper than " +
                        std::to_string(MaxFatDepth) + " levels");
            // The size before push_back is the index the child is about to get.
            entry.Directory = static_cast<int>(tree.Directories.size());
            FatDirectory child;
            child.Parent = static_cast<int>(d);
            child.Name = entry.Name;
            child.Depth = depth;
            tree.Directories.push_back(std::move(child));
            firstClusters.push_back(entry.FirstCluster);
        }
        // Moved in after the loop, once each subdirectory's entry has its index.
        // tree.Directories[d] is looked up anew, as push_back may have moved the elements.
        tree.Directories[d].Entries = std::move(read.Entries);
    }
    return tree;
}

namespace {

// The four-iterator form of equal also compares lengths, so "READ" does not match "README". The
// casts are needed because tolower is undefined for negative values other than EOF.
bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::optional<FatPlace> FindFatPath(const FatTree& tree, const std::string& path) {
    FatPlace place;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + start, end - start);
        start = end + 1;
        // Empty parts are skipped, so "/docs//a.txt" and "docs/a.txt" find the same file, and ""
        // or "/" leaves the starting place as it is. A ".." finds nothing, as ParseEntries keeps
        // no such entry.
        if (part.empty() || part == ".") continue;
        if (place.File) return std::nullopt;  // a file has nothing inside
        const auto& entries = tree.Directories[place.Directory].Entries;
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const FatEntry& e) {
            return SameName(e.Name, part) || SameName(e.ShortName, part);
        });
        if (found == entries.end()) return std::nullopt;
        // File points into the tree's own entries, so the result holds only while the tree lives
        // unchanged. Directory stays at the folder that holds the file.
        if (found->IsDirectory()) place.Directory = found->Directory;
        else place.File = &*found;
    }
    return place;
}

std::vector<uint8_t> ReadFatFile(std::span<const uint8_t> disk, const FatTree& tree,
                                 const FatEntry& file, const std::string& path,
                                 ClusterClaims& claims) {
    std::vector<uint8_t> bytes;
    if (file.Size == 0) return bytes;
    const FatVolume volume(disk);
    const uint32_t clusterBytes = tree.Layout.ClusterBytes();
    // Rounds up: 1500 bytes in clusters of 1024 need (1500 + 1023) / 1024 = 2. The sum is made in
    // 64 bits, as a size near 4 GiB would wrap in 32.
    const uint64_t needed = (uint64_t{file.Size} + clusterBytes - 1) / clusterBytes;
    // Comes before the chain is read and memory reserved, so a damaged size cannot ask for more
    // than the disk holds; it also lets `needed` fit in 32 bits.
    if (needed > tree.Layout.Clusters)
        Damaged(path + " holds " + std::to_string(file.Size) +
                " bytes, more than the whole filesystem");
    const std::vector<uint32_t> chain =
        volume.Chain(file.FirstCluster, static_cast<uint32_t>(needed), claims, path);
    if (chain.size() < needed)
        Damaged(path + " ends after " + std::to_string(chain.size()) + " of its " +
                std::to_string(needed) + " clusters");
    bytes.reserve(file.Size);
    for (uint32_t c : chain) {
        const auto cluster = volume.Cluster(c);
        // The last cluster is taken in part: for 1500 bytes in clusters of 1024, first 1024 and
        // then 476.
        const std::size_t take = std::min<std::size_t>(cluster.size(), file.Size - bytes.size());
        bytes.insert(bytes.end(), cluster.begin(), cluster.begin() + take);
    }
    return bytes;
}

}  // namespace tools
