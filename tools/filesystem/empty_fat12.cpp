#include "tools/filesystem/empty_fat12.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "encoding/byte_order.h"
#include "encoding/cp850.h"

namespace tools {
namespace {

constexpr uint8_t FormatFill = 0xF6;  // what formatting leaves in every sector
constexpr uint32_t MostFat12Clusters = 4084;
constexpr std::size_t EntryBytes = 32;
constexpr uint8_t VolumeLabelAttribute = 0x08;

// Boot code for a diskette that holds no system: it says so and starts the
// machine again once a key is pressed. Loaded at 0000:7C00, it starts at
// offset 0x3E, just after the extended parameter block.
constexpr std::size_t BootCodeOffset = 0x3E;
constexpr uint8_t BootCode[] = {
    0xFA,              // cli
    0x31, 0xC0,        // xor ax, ax
    0x8E, 0xD8,        // mov ds, ax
    0x8E, 0xD0,        // mov ss, ax
    0xBC, 0x00, 0x7C,  // mov sp, 7C00h
    0xFB,              // sti
    0xBE, 0x61, 0x7C,  // mov si, 7C61h (the text below)
    0xFC,              // cld
    0xAC,              // next: lodsb
    0x84, 0xC0,        // test al, al
    0x74, 0x09,        // jz wait
    0xB4, 0x0E,        // mov ah, 0Eh (teletype output)
    0xBB, 0x07, 0x00,  // mov bx, 7
    0xCD, 0x10,        // int 10h
    0xEB, 0xF2,        // jmp next
    0x31, 0xC0,        // wait: xor ax, ax
    0xCD, 0x16,        // int 16h (a key)
    0xCD, 0x19,        // int 19h (start again)
};
constexpr std::string_view BootText =
    "This diskette holds no system.\r\nRemove it and press a key to start again.\r\n";
static_assert(BootCodeOffset + sizeof BootCode == 0x61, "the text's address in the code");
static_assert(0x61 + BootText.size() + 1 <= 510, "the boot code fits before the signature");

bool PowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

uint32_t RootSectors(const encoding::Bpb& b) {
    return (uint32_t{b.rootEntries} * EntryBytes + b.bytesPerSector - 1) / b.bytesPerSector;
}
uint32_t FirstDataSector(const encoding::Bpb& b) {
    return b.reservedSectors + uint32_t{b.fatCount} * b.sectorsPerFat + RootSectors(b);
}
uint32_t TotalSectors(const encoding::Bpb& b) {
    return b.totalSectors ? b.totalSectors : b.largeTotalSectors;
}
// Clusters of the data area, or 0 when it has none.
uint32_t Clusters(const encoding::Bpb& b) {
    const uint32_t first = FirstDataSector(b), total = TotalSectors(b);
    return total > first && b.sectorsPerCluster ? (total - first) / b.sectorsPerCluster : 0;
}
// Sectors one FAT needs for this many clusters (and the two entries before them).
uint32_t FatSectorsFor(uint32_t clusters, uint16_t bytesPerSector) {
    const uint32_t bytes = ((clusters + 2) * 3 + 1) / 2;
    return (bytes + bytesPerSector - 1) / bytesPerSector;
}

uint16_t DosDate(const DosMoment& m) {
    return static_cast<uint16_t>(((m.Year - 1980) << 9) | (m.Month << 5) | m.Day);
}
uint16_t DosTime(const DosMoment& m) {
    return static_cast<uint16_t>((m.Hour << 11) | (m.Minute << 5) | (m.Second / 2));
}

void WriteBootSector(uint8_t* sector, const EmptyFat12& fs) {
    const uint8_t jump[] = {0xEB, 0x3C, 0x90};  // to the boot code, as DOS lays it out
    std::copy(std::begin(jump), std::end(jump), sector);
    // The name DOS 5 and later write: the one that every system reading diskettes accepts.
    constexpr std::string_view oem = "MSDOS5.0";
    std::copy(oem.begin(), oem.end(), sector + 3);
    encoding::WriteBpb(sector + 11, fs.Bpb);
    sector[36] = 0x00;  // drive number: the first diskette drive
    sector[38] = 0x29;  // the extended block: serial, label and filesystem type follow
    encoding::PutU32(sector + 39, fs.Serial);
    std::string label = fs.Label.empty() ? "NO NAME" : fs.Label;
    label.resize(11, ' ');
    std::copy(label.begin(), label.end(), sector + 43);
    constexpr std::string_view type = "FAT12   ";
    std::copy(type.begin(), type.end(), sector + 54);
    std::copy(std::begin(BootCode), std::end(BootCode), sector + BootCodeOffset);
    std::copy(BootText.begin(), BootText.end(), sector + 0x61);
    sector[510] = 0x55;
    sector[511] = 0xAA;
}

void WriteLabelEntry(uint8_t* entry, const EmptyFat12& fs) {
    std::string name = fs.Label;
    name.resize(11, ' ');
    std::copy(name.begin(), name.end(), entry);
    // A first byte of 0xE5 marks a deleted entry; DOS keeps that character as 0x05.
    if (entry[0] == 0xE5) entry[0] = 0x05;
    entry[11] = VolumeLabelAttribute;
    encoding::PutU16(entry + 22, DosTime(fs.Moment));
    encoding::PutU16(entry + 24, DosDate(fs.Moment));
}

}  // namespace

uint32_t DosVolumeSerial(const DosMoment& m) {
    const uint32_t high = ((m.Month << 8) | m.Day) + ((m.Second << 8) | m.Hundredths);
    const uint32_t low = ((m.Hour << 8) | m.Minute) + static_cast<uint32_t>(m.Year);
    return ((high & 0xFFFF) << 16) | (low & 0xFFFF);
}

std::string SerialText(uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X-%04X", serial >> 16, serial & 0xFFFF);
    return text;
}

encoding::Bpb Fat12Parameters(uint16_t bytesPerSector, uint16_t sectorsPerTrack, uint16_t heads,
                              uint16_t cylinders) {
    encoding::Bpb b;
    b.bytesPerSector = bytesPerSector;
    b.sectorsPerTrack = sectorsPerTrack;
    b.heads = heads;
    b.reservedSectors = 1;
    b.fatCount = 2;
    b.mediaDescriptor = 0xF0;
    const uint32_t total = uint32_t{sectorsPerTrack} * heads * cylinders;
    if (total <= 0xFFFF) b.totalSectors = static_cast<uint16_t>(total);
    else b.largeTotalSectors = total;
    // High-density tracks (15 sectors of 512 bytes and more) get DOS's 1.2M/1.44M
    // choices, double-density ones its 360K/720K choices.
    const bool highDensity = uint32_t{sectorsPerTrack} * bytesPerSector >= 15 * 512;
    uint32_t entries = highDensity ? 224 : heads == 2 ? 112 : 64;
    const uint32_t perSector = bytesPerSector / EntryBytes;
    if (perSector) entries = (entries + perSector - 1) / perSector * perSector;
    b.rootEntries = static_cast<uint16_t>(entries);
    for (uint32_t spc = !highDensity && heads == 2 ? 2 : 1; spc <= 128; spc *= 2) {
        b.sectorsPerCluster = static_cast<uint8_t>(spc);
        b.sectorsPerFat = 1;
        while (b.sectorsPerFat < 0xFFFF &&
               FatSectorsFor(Clusters(b), bytesPerSector) > b.sectorsPerFat)
            ++b.sectorsPerFat;
        if (Clusters(b) <= MostFat12Clusters) break;
    }
    return b;
}

std::string CheckVolumeLabel(const std::string& utf8, std::string& label) {
    std::size_t unmapped = 0;
    const std::string bytes = cp850::FromUtf8(utf8, '?', &unmapped);
    if (unmapped) return "it holds a character that code page 850 does not have";
    if (bytes.size() > 11) return "it is longer than 11 characters";
    if (!bytes.empty() && bytes[0] == ' ') return "it starts with a space";
    constexpr std::string_view refused = "\"*+,./:;<=>?[\\]|";
    label.clear();
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
        if (refused.find(ch) != std::string_view::npos)
            return std::string("DOS does not allow '") + ch + "' in a label";
        label += byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : ch;
    }
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return {};
}

std::string CheckFat12Parameters(const encoding::Bpb& b) {
    if (b.bytesPerSector < 512 || b.bytesPerSector > 4096 || !PowerOfTwo(b.bytesPerSector))
        return "a FAT filesystem needs sectors of 512 to 4096 bytes";
    if (!PowerOfTwo(b.sectorsPerCluster) || b.reservedSectors < 1 || b.fatCount < 1 ||
        b.fatCount > 2 || b.rootEntries == 0 || b.sectorsPerFat == 0)
        return "the parameters describe no FAT filesystem";
    const uint32_t clusters = Clusters(b);
    if (clusters == 0) return "the diskette has no room for the FATs and the root directory";
    if (clusters > MostFat12Clusters) return "more clusters than FAT12 counts";
    if (FatSectorsFor(clusters, b.bytesPerSector) > b.sectorsPerFat)
        return "the FATs are too small for the clusters";
    return {};
}

std::vector<uint8_t> MakeEmptyFat12(const EmptyFat12& fs) {
    const encoding::Bpb& b = fs.Bpb;
    std::vector<uint8_t> image(std::size_t{TotalSectors(b)} * b.bytesPerSector, FormatFill);
    std::fill_n(image.begin(), std::size_t{FirstDataSector(b)} * b.bytesPerSector, 0);
    WriteBootSector(image.data(), fs);
    for (uint32_t copy = 0; copy < b.fatCount; ++copy) {
        uint8_t* fat = image.data() +
                       (b.reservedSectors + std::size_t{copy} * b.sectorsPerFat) * b.bytesPerSector;
        // Entries 0 and 1: the media byte, then all bits set; every cluster free.
        fat[0] = b.mediaDescriptor;
        fat[1] = 0xFF;
        fat[2] = 0xFF;
    }
    if (!fs.Label.empty()) {
        const std::size_t root =
            (b.reservedSectors + std::size_t{b.fatCount} * b.sectorsPerFat) * b.bytesPerSector;
        WriteLabelEntry(image.data() + root, fs);
    }
    return image;
}

}  // namespace tools
