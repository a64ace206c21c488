/*
 * Keeps the diskette formats in one constant table and looks them up by size, geometry or name
 * with a linear search. A hit is a pointer into that table, valid for the whole run, and a miss is
 * nullptr. The drive parameters build on these lookups: RecommendedParams picks a format by name
 * and hands its geometry to ParamsFor, which searches again by geometry to get the full BPB. The
 * table never changes, so the calls can come in any order.
 */
#include "platform/media/standard_formats.h"

#include <array>

namespace media {
namespace {

constexpr StandardFormat Format(std::string_view name, std::string_view form, std::uint32_t kb,
                                std::uint16_t bps, std::uint16_t spt, std::uint16_t heads,
                                std::uint16_t cyl, std::uint8_t spc, std::uint16_t root,
                                std::uint8_t media, std::uint16_t spf) {
    // The product is taken in 32 bits and narrowed without loss for this table: its largest entry,
    // 2.88M, has 36 * 2 * 80 = 5760 sectors.
    const auto total = static_cast<std::uint16_t>(std::uint32_t{spt} * heads * cyl);
    return {name, form, kb, Geometry{bps, spt, heads, cyl},
            Bpb{bps, spc, 1, 2, root, total, media, spf, spt, heads, 0, 0}};
}

// Names, sizes, geometries and the BPBs that DOS FORMAT writes for them.
constexpr std::array kFormats = {
    Format("160K", "5.25-inch", 160, 512, 8, 1, 40, 1, 64, 0xFE, 1),
    Format("180K", "5.25-inch", 180, 512, 9, 1, 40, 1, 64, 0xFC, 2),
    Format("320K", "5.25-inch", 320, 512, 8, 2, 40, 2, 112, 0xFF, 1),
    Format("360K", "5.25-inch", 360, 512, 9, 2, 40, 2, 112, 0xFD, 2),
    Format("640K", "3.5-inch", 640, 512, 8, 2, 80, 2, 112, 0xFB, 2),
    Format("720K", "3.5-inch", 720, 512, 9, 2, 80, 2, 112, 0xF9, 3),
    Format("1.2M", "5.25-inch", 1200, 512, 15, 2, 80, 1, 224, 0xF9, 7),
    Format("1232K", "5.25-inch", 1232, 1024, 8, 2, 77, 1, 192, 0xFE, 2),
    Format("1.44M", "3.5-inch", 1440, 512, 18, 2, 80, 1, 224, 0xF0, 9),
    Format("2.88M", "3.5-inch", 2880, 512, 36, 2, 80, 2, 240, 0xF0, 9),
};

// Folds ASCII letters only, so the result does not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameInAnyCase(std::string_view a, std::string_view b) {
    // Equal lengths let the loop index both names with one counter.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace

std::span<const StandardFormat> StandardFormats() { return kFormats; }

const StandardFormat* FormatBySize(std::uint64_t bytes) {
    for (const auto& f : kFormats) {
        // The sizes in the table all differ, so the order of the entries does not affect the
        // result.
        if (f.geometry.TotalBytes() == bytes) return &f;
    }
    return nullptr;
}

const StandardFormat* FormatByGeometry(const Geometry& geometry) {
    for (const auto& f : kFormats) {
        if (f.geometry == geometry) return &f;
    }
    return nullptr;
}

std::string_view FormatName(const StandardFormat& format) { return format.name; }

const StandardFormat* FormatByName(std::string_view name) {
    for (const auto& f : kFormats) {
        if (SameNameInAnyCase(f.name, name)) return &f;
    }
    return nullptr;
}

std::string KindName(const StandardFormat& format) {
    return std::string(format.name) + " " + std::string(format.form);
}

std::string FormatNameList() {
    std::string list;
    for (const auto& f : kFormats) {
        if (!list.empty()) list += ", ";
        list += f.name;
    }
    return list;
}

DeviceType DeviceTypeFor(const Geometry& geometry) {
    // Cylinders are tested first because 360K and 720K both have 9 sectors a track; only 40
    // against 80 cylinders tells them apart.
    if (geometry.cylinders <= 40) return DeviceType::k360K;
    if (geometry.sectorsPerTrack <= 9) return DeviceType::k720K;
    if (geometry.sectorsPerTrack <= 15) return DeviceType::k1200K;
    if (geometry.sectorsPerTrack <= 18) return DeviceType::k1440K;
    return DeviceType::k2880K;
}

DriveParams ParamsFor(const Geometry& geometry, DeviceType type) {
    DriveParams params;
    if (const StandardFormat* f = FormatByGeometry(geometry)) {
        params.bpb = f->bpb;
    } else {
        params.bpb.bytesPerSector = geometry.bytesPerSector;
        params.bpb.sectorsPerTrack = geometry.sectorsPerTrack;
        params.bpb.heads = geometry.heads;
        const std::uint64_t total =
            std::uint64_t{geometry.sectorsPerTrack} * geometry.heads * geometry.cylinders;
        // The 64-bit product decides which field carries the total: 63 * 16 * 80 = 80640 is above
        // 65535 and goes to the 32-bit field, while the 16-bit one keeps its default.
        if (total <= 0xFFFF) {
            params.bpb.totalSectors = static_cast<std::uint16_t>(total);
        } else {
            params.bpb.largeTotalSectors = static_cast<std::uint32_t>(total);
        }
    }
    params.cylinders = geometry.cylinders;
    // The caller's type stands even where the geometry suggests another: a 720K medium in a 1.44M
    // drive reports k1440K.
    params.deviceType = type;
    params.attributes = kAttrChangeLine;
    return params;
}

DriveParams RecommendedParams(DeviceType type) {
    std::string_view name = "1.44M";
    switch (type) {
        case DeviceType::k360K:
            name = "360K";
            break;
        case DeviceType::k1200K:
            name = "1.2M";
            break;
        case DeviceType::k720K:
            name = "720K";
            break;
        case DeviceType::k2880K:
            name = "2.88M";
            break;
        // k1440K and any type without a case keep 1.44M, but the result still carries the type
        // passed in.
        default:
            break;
    }
    // Each name set above must match an entry of kFormats, since the pointer found is dereferenced
    // directly.
    return ParamsFor(FormatByName(name)->geometry, type);
}

}  // namespace media
