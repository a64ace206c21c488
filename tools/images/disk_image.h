// A diskette image file of any kind kova takes as input: a raw image (the
// default, its geometry from the boot sector or its size) or an archive file
// libdsk reads (ImageDisk, TeleDisk, CopyQM...), recognised by its content.
// kova build, info and write all read their image through here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/images/archive_image.h"
#include "tools/images/geometry.h"
#include "tools/output/tool_error.h"

namespace tools {

struct DiskImageOptions {
    std::optional<media::Geometry> Geometry;  // --geometry: raw images only
    bool AllowBadSectors = false;             // fill them instead of refusing
};

struct DiskImage {
    std::string Format;  // "raw" or the archive format's name
    bool IsArchive = false;
    bool MarksDataErrors = false;
    std::vector<uint8_t> Bytes;  // the sectors in cylinder, head, sector order
    GeometryChoice Geometry;
    std::vector<BadSector> FilledSectors;  // bad sectors now holding BadSectorFill
};

// What a bad sector holds after --allow-bad-sectors, repeated to its end.
inline constexpr char BadSectorFill[] = "BAD SECTOR ";

// Bytes that no archive format recognises and whose geometry as a raw image
// cannot be told (or that are empty): no archive and no diskette image.
class NotADiskImage : public ToolError {
public:
    // `reason`: "it is empty", or why the geometry is unknown.
    NotADiskImage(const std::string& path, const std::string& reason, bool empty);
    const std::string& Reason() const { return reason_; }
    bool Empty() const { return empty_; }

private:
    std::string reason_;
    bool empty_;
};

// Throws NotADiskImage (an ExitInput) for bytes that are no archive and no
// diskette image; ToolError(ExitInput) for an image that cannot be used: no geometry,
// a track layout a self-restoring file cannot hold, or bad sectors (listed by
// cylinder, head and sector) unless `options.AllowBadSectors`;
// ToolError(ExitUsage) for --geometry given with an archive.
// `path` is "-" for standard input; the file may hold at most
// LargestImageBytes.
DiskImage ReadDiskImage(const std::string& path, const DiskImageOptions& options);

// The same for bytes already read from `path` (named in messages).
DiskImage DiskImageFromBytes(std::vector<uint8_t> bytes, const std::string& path,
                             const DiskImageOptions& options);

// "C3 H0 S5 (data error), C7 H0 S2 (missing)"; with a `limit`, at most that
// many and "and N more".
std::string BadSectorList(const std::vector<BadSector>& sectors, std::size_t limit = 0);

}  // namespace tools
