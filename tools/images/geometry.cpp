#include "tools/images/geometry.h"

#include <cstdio>

#include "encoding/byte_order.h"
#include "tools/output/tool_error.h"

namespace tools {
namespace {

// The formats of the PC diskette drives, with the boot sector fields that
// DOS and OS/2 format them with.
struct StandardFormat {
    const char* Name;
    uint16_t Cylinders, Heads, SectorsPerTrack;
    uint8_t SectorsPerCluster;
    uint16_t RootEntries;
    uint8_t Media;
    uint16_t SectorsPerFat;

    uint32_t Bytes() const { return uint32_t{Cylinders} * Heads * SectorsPerTrack * 512; }
};

constexpr StandardFormat StandardFormats[] = {
    {"160K 5.25-inch", 40, 1, 8, 1, 64, 0xFE, 1},   {"180K 5.25-inch", 40, 1, 9, 1, 64, 0xFC, 2},
    {"320K 5.25-inch", 40, 2, 8, 2, 112, 0xFF, 1},  {"360K 5.25-inch", 40, 2, 9, 2, 112, 0xFD, 2},
    {"720K 3.5-inch", 80, 2, 9, 2, 112, 0xF9, 3},   {"1.2M 5.25-inch", 80, 2, 15, 1, 224, 0xF9, 7},
    {"1.44M 3.5-inch", 80, 2, 18, 1, 224, 0xF0, 9}, {"2.88M 3.5-inch", 80, 2, 36, 2, 240, 0xF0, 9},
};

const StandardFormat* FormatOfSize(uint64_t bytes) {
    for (const auto& f : StandardFormats)
        if (f.Bytes() == bytes) return &f;
    return nullptr;
}

const StandardFormat* FormatOfGeometry(uint16_t cylinders, uint16_t heads, uint16_t sectors) {
    for (const auto& f : StandardFormats)
        if (f.Cylinders == cylinders && f.Heads == heads && f.SectorsPerTrack == sectors) return &f;
    return nullptr;
}

bool PowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

std::optional<image::DeviceParamsFields> BootSectorGeometry(std::span<const uint8_t> disk,
                                                            std::string& why) {
    if (disk.size() < 512) {
        why = "the image is shorter than one sector";
        return std::nullopt;
    }
    const uint8_t* b = disk.data();
    if (!(b[0] == 0xEB || b[0] == 0xE9)) {
        why = "no FAT boot sector (sector 0 does not start with a jump)";
        return std::nullopt;
    }
    image::DeviceParamsFields f;
    f.BytesPerSector = encoding::GetU16(b + 11);
    f.SectorsPerCluster = b[13];
    f.ReservedSectors = encoding::GetU16(b + 14);
    f.FatCount = b[16];
    f.RootEntries = encoding::GetU16(b + 17);
    f.TotalSectors = encoding::GetU16(b + 19);
    f.MediaDescriptor = b[21];
    f.SectorsPerFat = encoding::GetU16(b + 22);
    f.SectorsPerTrack = encoding::GetU16(b + 24);
    f.Heads = encoding::GetU16(b + 26);
    const bool plausible = f.BytesPerSector >= 128 && f.BytesPerSector <= 4096 &&
                           PowerOfTwo(f.BytesPerSector) && PowerOfTwo(f.SectorsPerCluster) &&
                           f.ReservedSectors >= 1 && (f.FatCount == 1 || f.FatCount == 2) &&
                           f.RootEntries > 0 && f.TotalSectors > 0 && f.MediaDescriptor >= 0xF0 &&
                           f.SectorsPerFat > 0 && f.SectorsPerTrack >= 1 &&
                           f.SectorsPerTrack <= 63 && (f.Heads == 1 || f.Heads == 2) &&
                           f.TotalSectors % (f.SectorsPerTrack * f.Heads) == 0;
    if (!plausible) {
        why = "sector 0 holds no valid diskette boot sector";
        return std::nullopt;
    }
    const uint32_t cylinders = f.TotalSectors / (f.SectorsPerTrack * f.Heads);
    if (cylinders > 255) {
        why = "the boot sector describes more cylinders than a diskette has";
        return std::nullopt;
    }
    f.Cylinders = static_cast<uint16_t>(cylinders);
    return f;
}

namespace {

// The boot sector's fields, checked against the size of the whole image.
std::optional<image::DeviceParamsFields> BootSectorFields(const std::vector<uint8_t>& disk,
                                                          std::string& why) {
    std::optional<image::DeviceParamsFields> f = BootSectorGeometry(disk, why);
    if (!f) return std::nullopt;
    const uint64_t described = uint64_t{f->TotalSectors} * f->BytesPerSector;
    if (described != disk.size()) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the boot sector describes %llu bytes but the image holds %zu",
                      static_cast<unsigned long long>(described), disk.size());
        why = text;
        return std::nullopt;
    }
    return f;
}

image::DeviceParamsFields FieldsOfFormat(const StandardFormat& s) {
    image::DeviceParamsFields f;
    f.BytesPerSector = 512;
    f.SectorsPerCluster = s.SectorsPerCluster;
    f.ReservedSectors = 1;
    f.FatCount = 2;
    f.RootEntries = s.RootEntries;
    f.TotalSectors = static_cast<uint16_t>(s.Bytes() / 512);
    f.MediaDescriptor = s.Media;
    f.SectorsPerFat = s.SectorsPerFat;
    f.SectorsPerTrack = s.SectorsPerTrack;
    f.Heads = s.Heads;
    f.Cylinders = s.Cylinders;
    return f;
}

// The drive's own fields: cylinders, device type and attributes, and no
// hidden or large sector counts on a diskette.
void CompleteAsDrive(image::DeviceParamsFields& f) {
    f.HiddenSectors = 0;
    f.LargeTotalSectors = 0;
    f.DeviceType = DeviceTypeFor(f.Cylinders, f.SectorsPerTrack);
    f.DeviceAttributes = DisketteDriveAttributes;
}

std::string SizeText(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes));
    return text;
}

}  // namespace

std::optional<DiskGeometry> ParseGeometry(const std::string& text) {
    std::vector<unsigned> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('x', start);
        const std::string part = text.substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || part.size() > 5) return std::nullopt;
        for (const char ch : part)
            if (ch < '0' || ch > '9') return std::nullopt;
        parts.push_back(static_cast<unsigned>(std::stoul(part)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
    const unsigned b = parts.size() == 4 ? parts[3] : 512;
    if (parts[0] > 65535 || parts[1] > 65535 || parts[2] > 65535 || b > 65535) return std::nullopt;
    const DiskGeometry geometry{static_cast<uint16_t>(parts[0]), static_cast<uint16_t>(parts[1]),
                                static_cast<uint16_t>(parts[2]), static_cast<uint16_t>(b)};
    if (!HoldableGeometry(geometry)) return std::nullopt;
    return geometry;
}

bool HoldableGeometry(const DiskGeometry& g) {
    const unsigned c = g.Cylinders, h = g.Heads, s = g.SectorsPerTrack, b = g.BytesPerSector;
    if (c < 1 || c > 255 || h < 1 || h > 2 || s < 1 || s > 63) return false;
    if (b < 128 || b > 4096 || !PowerOfTwo(b) || uint32_t{s} * b > 65535) return false;
    return uint32_t{c} * h * s <= 65535;
}

uint8_t DeviceTypeFor(uint16_t cylinders, uint16_t sectorsPerTrack) {
    if (cylinders <= 40) return 0;
    if (sectorsPerTrack <= 9) return 2;
    if (sectorsPerTrack <= 15) return 1;
    if (sectorsPerTrack <= 18) return 7;
    return 9;
}

GeometryChoice ChooseGeometry(const std::vector<uint8_t>& disk,
                              const std::optional<DiskGeometry>& override) {
    GeometryChoice choice;
    std::string why;
    const auto boot = BootSectorFields(disk, why);

    if (override) {
        const DiskGeometry& g = *override;
        if (g.Bytes() != disk.size())
            throw ToolError(ExitInput, "--geometry " + std::to_string(g.Cylinders) + "x" +
                                           std::to_string(g.Heads) + "x" +
                                           std::to_string(g.SectorsPerTrack) + "x" +
                                           std::to_string(g.BytesPerSector) + " holds " +
                                           SizeText(g.Bytes()) + " bytes but the image holds " +
                                           SizeText(disk.size()));
        // The file-system fields of a boot sector that agrees with the given
        // geometry are kept; otherwise those of the standard format, if any.
        image::DeviceParamsFields f;
        const StandardFormat* standard =
            g.BytesPerSector == 512 ? FormatOfGeometry(g.Cylinders, g.Heads, g.SectorsPerTrack)
                                    : nullptr;
        if (boot) f = *boot;
        else if (standard) f = FieldsOfFormat(*standard);
        f.BytesPerSector = g.BytesPerSector;
        f.Cylinders = g.Cylinders;
        f.Heads = g.Heads;
        f.SectorsPerTrack = g.SectorsPerTrack;
        f.TotalSectors = static_cast<uint16_t>(g.Cylinders * g.Heads * g.SectorsPerTrack);
        CompleteAsDrive(f);
        choice.Fields = f;
        choice.Source = GeometrySource::CommandLine;
        return choice;
    }

    if (boot) {
        choice.Fields = *boot;
        CompleteAsDrive(choice.Fields);
        choice.Source = GeometrySource::BootSector;
        return choice;
    }

    if (const StandardFormat* standard = FormatOfSize(disk.size())) {
        choice.Fields = FieldsOfFormat(*standard);
        CompleteAsDrive(choice.Fields);
        choice.Source = GeometrySource::StandardSize;
        choice.Note = why;
        return choice;
    }

    throw ToolError(ExitInput, "unknown geometry: " + UnknownGeometryReason(disk) +
                                   "; give it with --geometry CxHxS[xB]");
}

std::string UnknownGeometryReason(const std::vector<uint8_t>& disk) {
    std::string why;
    BootSectorFields(disk, why);
    return why + ", and " + SizeText(disk.size()) +
           " bytes is not the size of a standard diskette (160K, 180K, 320K, 360K, 720K, 1.2M, "
           "1.44M, 2.88M)";
}

std::string DisketteKindName(const image::DeviceParamsFields& f) {
    if (f.BytesPerSector == 512)
        if (const StandardFormat* s = FormatOfGeometry(f.Cylinders, f.Heads, f.SectorsPerTrack))
            return s->Name;
    return std::to_string(f.Cylinders) + "x" + std::to_string(f.Heads) + "x" +
           std::to_string(f.SectorsPerTrack) + "x" + std::to_string(f.BytesPerSector);
}

}  // namespace tools
