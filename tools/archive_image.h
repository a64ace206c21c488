// Diskette archive files (ImageDisk, TeleDisk, CopyQM, APRIDISK, CFI, LDBS and
// the other sector-level formats libdsk reads), recognised by their content,
// and ImageDisk files written from a raw image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/geometry.h"

namespace tools {

struct SectorAddress {
    uint16_t Cylinder = 0;
    uint8_t Head = 0;
    uint8_t Sector = 0;
};

// A sector the archive holds no good data for.
struct BadSector {
    enum Kind { DataError, Missing };
    SectorAddress Where;
    Kind Trouble = Missing;
};

struct ArchiveImage {
    std::string Format;            // "ImageDisk", "TeleDisk (advanced compression)", ...
    bool MarksDataErrors = false;  // whether the format can say a sector was unreadable
    DiskGeometry Geometry;         // the layout the archive records
    std::vector<uint8_t> Bytes;    // every sector in cylinder, head, sector order; bad ones zero
    std::vector<BadSector> BadSectors;
};

// The archive that `bytes` hold (the file `path`, named in messages), or
// nullopt when no archive format recognises them (they may then be a raw
// image). Throws ToolError(ExitInput) for an archive that cannot be read, and
// for one whose track layout a self-restoring file cannot hold (mixed sector
// sizes, a track with more or other sectors than the rest, FM recording),
// naming the track.
//
// `tryHeaderless` also tries CFI, which has no mark of its own: only for
// bytes that the raw image rules do not accept. Bytes that carry a format's
// mark but that format's reader rejects as damaged give nullopt too, and the
// reason in `damage` (when not null and still empty): a raw image may begin
// with any bytes.
std::optional<ArchiveImage> ReadArchiveImage(const std::vector<uint8_t>& bytes,
                                             const std::string& path, bool tryHeaderless,
                                             std::string* damage = nullptr);

// An ImageDisk file holding `disk`, laid out as `geometry`.
std::vector<uint8_t> MakeImageDiskFile(const std::vector<uint8_t>& disk,
                                       const DiskGeometry& geometry);

// "C3 H0 S5", as the refusals and notes list sectors.
std::string SectorName(const SectorAddress& where);

}  // namespace tools
