/*
 * Works out the layout of a raw diskette image from the first source that fits: a geometry given
 * by the caller, a FAT boot sector that accounts for the whole image, or a size that matches a
 * standard format. ChooseGeometry runs that order and ends by filling in the drive's own fields
 * from the geometry it settled on. Failed boot sector checks leave their reason in `why`, which
 * ends up in the choice's note or in the error text. The remaining functions turn geometries into
 * text and back and test their limits; nothing is kept between calls.
 */
#include "tools/images/geometry.h"

#include <cstdio>

#include "encoding/bpb.h"
#include "platform/media/standard_formats.h"
#include "tools/output/tool_error.h"

namespace tools {
namespace {

// Clearing the lowest set bit leaves 0 for a power of two: 512 & 511 is 0, but 768 & 767 is 512.
// Zero needs its own test because it has no bit to clear.
bool PowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

// Whether a boot sector's parameter block can be a diskette's.
bool PlausibleDiskette(const encoding::Bpb& b) {
    // The order matters: sectorsPerTrack and heads are known to be nonzero before the last test
    // divides by their product. That test demands whole cylinders: with 18 sectors and 2 heads,
    // 2880 sectors pass, while 2881 leave a remainder of 1 and fail.
    return b.bytesPerSector >= 128 && b.bytesPerSector <= 4096 && PowerOfTwo(b.bytesPerSector) &&
           PowerOfTwo(b.sectorsPerCluster) && b.reservedSectors >= 1 &&
           (b.fatCount == 1 || b.fatCount == 2) && b.rootEntries > 0 && b.totalSectors > 0 &&
           b.mediaDescriptor >= 0xF0 && b.sectorsPerFat > 0 && b.sectorsPerTrack >= 1 &&
           b.sectorsPerTrack <= 63 && (b.heads == 1 || b.heads == 2) &&
           b.totalSectors % (b.sectorsPerTrack * b.heads) == 0;
}

// The boot sector's fields, checked against the size of the whole image.
std::optional<image::DeviceParamsFields> BootSectorFields(const std::vector<uint8_t>& disk,
                                                          std::string& why) {
    std::optional<image::DeviceParamsFields> f = BootSectorGeometry(disk, why);
    if (!f) return std::nullopt;
    const uint64_t described = uint64_t{f->Bpb.totalSectors} * f->Bpb.bytesPerSector;
    // The sizes must match exactly, so a cut-off image or one with extra bytes at its end is
    // turned down here. 2880 sectors of 512 bytes, for example, need 1,474,560 bytes.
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

image::DeviceParamsFields FieldsOfFormat(const media::StandardFormat& format) {
    image::DeviceParamsFields f;
    f.Bpb = format.bpb;
    f.Cylinders = format.geometry.cylinders;
    return f;
}

// The drive's own fields: cylinders, device type and attributes, and no
// hidden or large sector counts on a diskette.
void CompleteAsDrive(image::DeviceParamsFields& f) {
    f.Bpb.hiddenSectors = 0;
    f.Bpb.largeTotalSectors = 0;
    // The device type is derived from the geometry, so the sector, head and cylinder fields must
    // be final before this call.
    f.DeviceType = static_cast<uint8_t>(media::DeviceTypeFor(GeometryOf(f)));
    f.DeviceAttributes = DisketteDriveAttributes;
}

std::string SizeText(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes));
    return text;
}

// The fields for a geometry given on the command line: the file-system fields
// of a boot sector that describes the whole image, else those of the standard
// format of that geometry, if any.
image::DeviceParamsFields GivenGeometryFields(const std::optional<image::DeviceParamsFields>& boot,
                                              const media::Geometry& g) {
    image::DeviceParamsFields f;
    // The boot sector goes first because its cluster, FAT and root directory values belong to this
    // very disk. The layout fields are overwritten below in either case, so the given geometry
    // wins where they disagree.
    if (boot) f = *boot;
    else if (const media::StandardFormat* standard = media::FormatByGeometry(g))
        f = FieldsOfFormat(*standard);
    f.Bpb.bytesPerSector = g.bytesPerSector;
    f.Bpb.sectorsPerTrack = g.sectorsPerTrack;
    f.Bpb.heads = g.heads;
    // The product fits 16 bits for a geometry that passed HoldableGeometry: at most 255 * 2 * 63 =
    // 32130.
    f.Bpb.totalSectors = static_cast<uint16_t>(g.cylinders * g.heads * g.sectorsPerTrack);
    f.Cylinders = g.cylinders;
    return f;
}

}  // namespace

std::optional<image::DeviceParamsFields> BootSectorGeometry(std::span<const uint8_t> disk,
                                                            std::string& why) {
    // This must come before the reads below: ReadBpb gets a bare pointer and no length, and an
    // empty span has no byte 0.
    if (disk.size() < 512) {
        why = "the image is shorter than one sector";
        return std::nullopt;
    }
    // 0xEB and 0xE9 are the x86 short and near jump opcodes.
    if (!(disk[0] == 0xEB || disk[0] == 0xE9)) {
        why = "no FAT boot sector (sector 0 does not start with a jump)";
        return std::nullopt;
    }
    // The parameter block follows the jump and the 8-byte OEM name.
    constexpr std::size_t BpbOffset = 11;
    image::DeviceParamsFields f;
    f.Bpb = encoding::ReadBpb(disk.data() + BpbOffset);
    // Cleared here as well as in CompleteAsDrive, for callers that use this function directly.
    f.Bpb.hiddenSectors = 0;
    f.Bpb.largeTotalSectors = 0;
    if (!PlausibleDiskette(f.Bpb)) {
        why = "sector 0 holds no valid diskette boot sector";
        return std::nullopt;
    }
    // PlausibleDiskette has ruled out a zero divisor and a remainder, so the division is exact:
    // 2880 / (18 * 2) = 80.
    const uint32_t cylinders = f.Bpb.totalSectors / (f.Bpb.sectorsPerTrack * f.Bpb.heads);
    // The same limit as in HoldableGeometry. 2880 sectors at 9 a track on one head would make 320
    // cylinders and are refused.
    if (cylinders > 255) {
        why = "the boot sector describes more cylinders than a diskette has";
        return std::nullopt;
    }
    f.Cylinders = static_cast<uint16_t>(cylinders);
    return f;
}

std::optional<media::Geometry> ParseGeometry(const std::string& text) {
    std::vector<unsigned> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('x', start);
        const std::string part = text.substr(start, end == std::string::npos ? end : end - start);
        // Five digits keep std::stoul from overflowing; 65536 to 99999 still get through and are
        // caught by the range test below. An empty part means a leading, trailing or doubled "x",
        // as in "80x2x".
        if (part.empty() || part.size() > 5) return std::nullopt;
        for (const char ch : part)
            if (ch < '0' || ch > '9') return std::nullopt;
        parts.push_back(static_cast<unsigned>(std::stoul(part)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
    const unsigned b = parts.size() == 4 ? parts[3] : 512;
    // Checked before the casts, which would otherwise wrap a value such as 65537 to 1 and let it
    // pass as a valid count.
    if (parts[0] > 65535 || parts[1] > 65535 || parts[2] > 65535 || b > 65535) return std::nullopt;
    // The fields run in the reverse order of the text: bytes, sectors, heads, cylinders.
    const media::Geometry geometry{static_cast<uint16_t>(b), static_cast<uint16_t>(parts[2]),
                                   static_cast<uint16_t>(parts[1]),
                                   static_cast<uint16_t>(parts[0])};
    if (!HoldableGeometry(geometry)) return std::nullopt;
    return geometry;
}

bool HoldableGeometry(const media::Geometry& g) {
    const unsigned c = g.cylinders, h = g.heads, s = g.sectorsPerTrack, b = g.bytesPerSector;
    if (c < 1 || c > 255 || h < 1 || h > 2 || s < 1 || s > 63) return false;
    // A track's bytes must fit 16 bits: 63 sectors of 1024 bytes make 64512 and pass, 32 of 2048
    // make 65536 and do not.
    if (b < 128 || b > 4096 || !PowerOfTwo(b) || uint32_t{s} * b > 65535) return false;
    return uint32_t{c} * h * s <= 65535;
}

std::string GeometryText(const media::Geometry& g) {
    return std::to_string(g.cylinders) + "x" + std::to_string(g.heads) + "x" +
           std::to_string(g.sectorsPerTrack) + "x" + std::to_string(g.bytesPerSector);
}

media::Geometry GeometryOf(const image::DeviceParamsFields& f) {
    return {f.Bpb.bytesPerSector, f.Bpb.sectorsPerTrack, f.Bpb.heads, f.Cylinders};
}

GeometryChoice ChooseGeometry(const std::vector<uint8_t>& disk,
                              const std::optional<media::Geometry>& override) {
    GeometryChoice choice;
    std::string why;
    // Read even when a geometry is given, since GivenGeometryFields takes the file-system fields
    // from it.
    const auto boot = BootSectorFields(disk, why);

    if (override) {
        if (override->TotalBytes() != disk.size())
            throw ToolError(ExitInput, "--geometry " + GeometryText(*override) + " holds " +
                                           SizeText(override->TotalBytes()) +
                                           " bytes but the image holds " + SizeText(disk.size()));
        choice.Fields = GivenGeometryFields(boot, *override);
        choice.Source = GeometrySource::CommandLine;
    } else if (boot) {
        choice.Fields = *boot;
        choice.Source = GeometrySource::BootSector;
    } else if (const media::StandardFormat* standard = media::FormatBySize(disk.size())) {
        choice.Fields = FieldsOfFormat(*standard);
        choice.Source = GeometrySource::StandardSize;
        // Tells why the boot sector was passed over in favour of the size.
        choice.Note = why;
    } else {
        throw ToolError(ExitInput, "unknown geometry: " + UnknownGeometryReason(disk) +
                                       "; give it with --geometry CxHxS[xB]");
    }
    // Done for all three sources, after the fields are chosen, as the device type depends on them.
    CompleteAsDrive(choice.Fields);
    return choice;
}

std::string UnknownGeometryReason(const std::vector<uint8_t>& disk) {
    std::string why;
    // Run again just for its reason. It leaves `why` empty when the boot sector is accepted, so
    // call this for an image that has no usable one.
    BootSectorFields(disk, why);
    return why + ", and " + SizeText(disk.size()) +
           " bytes is not the size of a standard diskette (" + media::FormatNameList() + ")";
}

std::string DisketteKindName(const media::Geometry& geometry) {
    if (const media::StandardFormat* s = media::FormatByGeometry(geometry))
        return media::KindName(*s);
    return GeometryText(geometry);
}

std::string DisketteKindName(const image::DeviceParamsFields& fields) {
    return DisketteKindName(GeometryOf(fields));
}

}  // namespace tools
