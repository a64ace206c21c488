#include "tools/images/image_formats.h"

#include <algorithm>
#include <cctype>

#include "platform/media/standard_formats.h"
#include "tools/output/wording.h"

namespace tools {
namespace {

// Left out of the libdsk writers, as no fit for a PC diskette or no way back
// into kova: rawoo and rawob (raw images in the track orders of some CP/M
// machines, which kova would read back as alternate sides), logical (a raw
// image in logical sector order: for a PC diskette the raw image itself),
// SAP (Thomson's 256-byte-sector diskettes), YDSK, MYZ80 and SIMH (emulators'
// CP/M disks of fixed sizes), NanoWasp (the Microbee's one 400K format),
// JV3 (TRS-80, with no mark that kova could know it by again), and the
// drivers for drives and folders (floppy, remote, rcpmfs).
constexpr ImageFormat Formats[] = {
    {"raw", "raw sector image", {"img", "ima", "raw"}, "", false},
    {"imd", "ImageDisk", {"imd"}, "imd", true},
    {"dsk", "CPCEMU DSK", {"dsk"}, "dsk", false, 29},
    {"edsk", "extended CPCEMU DSK", {"edsk"}, "edsk", false},
    {"teledisk", "TeleDisk", {"td0"}, "tele", false},
    {"copyqm", "CopyQM", {"cqm"}, "copyqm", false},
    {"ldbs", "LibDsk block store (LDBS)", {"ldbs"}, "ldbs", false},
    {"cfi", "CFI", {"cfi"}, "cfi", false},
    {"apridisk", "APRIDISK", {"apridisk"}, "apridisk", false},
    {"qrst", "Quick Release Sector Transfer", {"qrst"}, "qrst", false, 0, true},
};

// The standard formats a QRST header can name.
constexpr std::string_view QrstFormats[] = {"160K", "180K", "320K", "360K",
                                            "720K", "1.2M", "1.44M"};

bool SameText(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::span<const ImageFormat> ImageFormats() { return Formats; }
const ImageFormat& RawImageFormat() { return Formats[0]; }

const ImageFormat* FindImageFormat(std::string_view text) {
    for (const ImageFormat& format : Formats)
        if (SameText(format.Name, text)) return &format;
    for (const ImageFormat& format : Formats)
        for (const std::string_view suffix : format.Suffixes)
            if (!suffix.empty() && SameText(suffix, text)) return &format;
    return nullptr;
}

const ImageFormat* ImageFormatOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    const std::string_view suffix = std::string_view(path).substr(dot + 1);
    for (const ImageFormat& format : Formats)
        for (const std::string_view known : format.Suffixes)
            if (!known.empty() && SameText(known, suffix)) return &format;
    return nullptr;
}

std::string ImageFormatNames() {
    std::string names;
    for (const ImageFormat& format : Formats) {
        if (!names.empty()) names += ", ";
        names += format.Name;
    }
    return names;
}

std::optional<std::string> WhyFormatCannotHold(const ImageFormat& format,
                                               const media::Geometry& g) {
    const std::string title(format.Title);
    if (format.MostSectorsPerTrack && g.sectorsPerTrack > format.MostSectorsPerTrack)
        return WithArticle(title) + " track holds at most " +
               std::to_string(format.MostSectorsPerTrack) + " sectors, this diskette has " +
               std::to_string(g.sectorsPerTrack) + " (edsk holds them)";
    if (format.FixedFormatsOnly) {
        const media::StandardFormat* standard = media::FormatByGeometry(g);
        const bool known = standard && std::find(std::begin(QrstFormats), std::end(QrstFormats),
                                                 standard->name) != std::end(QrstFormats);
        if (!known)
            return WithArticle(title) +
                   " file holds only 160K, 180K, 320K, 360K, 720K, 1.2M and 1.44M diskettes, "
                   "not " +
                   GeometryText(g);
    }
    return std::nullopt;
}

}  // namespace tools
