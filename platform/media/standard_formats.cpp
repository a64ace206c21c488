#include "platform/media/standard_formats.h"

#include <array>

namespace media {
namespace {

constexpr StandardFormat Format(std::uint32_t kb, std::uint16_t bps, std::uint16_t spt,
                                std::uint16_t heads, std::uint16_t cyl, std::uint8_t spc,
                                std::uint16_t root, std::uint8_t media, std::uint16_t spf) {
    const auto total = static_cast<std::uint16_t>(std::uint32_t{spt} * heads * cyl);
    return {kb, Geometry{bps, spt, heads, cyl},
            Bpb{bps, spc, 1, 2, root, total, media, spf, spt, heads, 0, 0}};
}

// Sizes, geometries and the BPBs that DOS FORMAT writes for them.
constexpr std::array kFormats = {
    Format(160, 512, 8, 1, 40, 1, 64, 0xFE, 1),    Format(180, 512, 9, 1, 40, 1, 64, 0xFC, 2),
    Format(320, 512, 8, 2, 40, 2, 112, 0xFF, 1),   Format(360, 512, 9, 2, 40, 2, 112, 0xFD, 2),
    Format(640, 512, 8, 2, 80, 2, 112, 0xFB, 2),   Format(720, 512, 9, 2, 80, 2, 112, 0xF9, 3),
    Format(1200, 512, 15, 2, 80, 1, 224, 0xF9, 7), Format(1232, 1024, 8, 2, 77, 1, 192, 0xFE, 2),
    Format(1440, 512, 18, 2, 80, 1, 224, 0xF0, 9), Format(2880, 512, 36, 2, 80, 2, 240, 0xF0, 9),
};

}  // namespace

std::span<const StandardFormat> StandardFormats() { return kFormats; }

const StandardFormat* FormatBySize(std::uint64_t bytes) {
    for (const auto& f : kFormats) {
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

std::string_view FormatName(const StandardFormat& format) {
    // The names the formats are known by, in the table's order.
    static constexpr std::array<std::string_view, kFormats.size()> kNames = {
        "160K", "180K", "320K", "360K", "640K", "720K", "1.2M", "1232K", "1.44M", "2.88M"};
    return kNames[static_cast<std::size_t>(&format - kFormats.data())];
}

const StandardFormat* FormatByName(std::string_view name) {
    for (const auto& f : kFormats) {
        if (FormatName(f) == name) return &f;
    }
    return nullptr;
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
        if (total <= 0xFFFF) {
            params.bpb.totalSectors = static_cast<std::uint16_t>(total);
        } else {
            params.bpb.largeTotalSectors = static_cast<std::uint32_t>(total);
        }
    }
    params.cylinders = geometry.cylinders;
    params.deviceType = type;
    params.attributes = kAttrChangeLine;
    return params;
}

DriveParams RecommendedParams(DeviceType type) {
    std::uint32_t kb = 1440;
    switch (type) {
        case DeviceType::k360K:
            kb = 360;
            break;
        case DeviceType::k1200K:
            kb = 1200;
            break;
        case DeviceType::k720K:
            kb = 720;
            break;
        case DeviceType::k2880K:
            kb = 2880;
            break;
        default:
            break;
    }
    for (const auto& f : kFormats) {
        if (f.kilobytes == kb) return ParamsFor(f.geometry, type);
    }
    return ParamsFor(kFormats[8].geometry, type);
}

DeviceType DriveTypeForSize(std::uint64_t bytes) {
    const StandardFormat* f = FormatBySize(bytes);
    if (f == nullptr) return DeviceType::k1440K;
    if (f->kilobytes == 2880) return DeviceType::k2880K;
    if (f->kilobytes == 1200) return DeviceType::k1200K;
    if (f->kilobytes <= 360) return DeviceType::k360K;
    return DeviceType::k1440K;
}

}  // namespace media
