/*
 * Turns the bytes of a file into a DiskImage, whether they are an archive or a raw image.
 * DiskImageFromBytes tests the raw rules first, because their result decides which archive formats
 * are tried, yet an archive that reads wins over a raw match. FromArchive then applies the
 * caller's options and fills the bad sectors before the geometry is chosen from the bytes. When
 * neither reading works, the most specific reason known is thrown.
 */
#include "tools/images/disk_image.h"

#include <optional>

#include "tools/output/file_io.h"
#include "tools/output/tool_error.h"
#include "tools/output/wording.h"

namespace tools {
namespace {

// Overwrites one sector with the filler text. `where` must lie inside `g`, since the offset is
// computed from it unchecked. Sector numbers start at 1: with 2 heads and 9 sectors of 512 bytes,
// C1 H0 S5 has index (1 * 2 + 0) * 9 + 5 - 1 = 22 and begins at byte 11264.
void FillBadSector(std::vector<uint8_t>& disk, const media::Geometry& g,
                   const SectorAddress& where) {
    const std::size_t index =
        (std::size_t{where.Cylinder} * g.heads + where.Head) * g.sectorsPerTrack + where.Sector - 1;
    uint8_t* sector = disk.data() + index * g.bytesPerSector;
    // Less one for the terminating zero, which must not get into the sector. The pattern restarts
    // with each sector and is cut off where the sector ends.
    const std::size_t patternLength = sizeof BadSectorFill - 1;
    for (std::size_t i = 0; i < g.bytesPerSector; ++i)
        sector[i] = static_cast<uint8_t>(BadSectorFill[i % patternLength]);
}

// Takes the archive by value so that its bytes and sector list can be moved into the result, not
// copied.
DiskImage FromArchive(ArchiveImage archive, const std::string& path,
                      const DiskImageOptions& options) {
    if (options.Geometry)
        throw ToolError(ExitUsage, path + " is " + WithArticle(archive.Format) +
                                       " archive, which gives its own geometry; --geometry "
                                       "applies to raw images only");
    // Without the option a diskette with gaps is refused, and the message names up to 32 of the
    // sectors.
    if (!archive.BadSectors.empty() && !options.AllowBadSectors)
        throw ToolError(ExitInput, path + ": the " + archive.Format +
                                       " archive holds no good data for " +
                                       std::to_string(archive.BadSectors.size()) + " sector" +
                                       (archive.BadSectors.size() == 1 ? "" : "s") + ": " +
                                       BadSectorList(archive.BadSectors, 32) +
                                       "; --allow-bad-sectors fills them with \"BAD SECTOR\"");
    DiskImage image;
    image.Format = archive.Format;
    image.IsArchive = true;
    image.MarksDataErrors = archive.MarksDataErrors;
    // This has to come before the two moves below, which empty the lists it uses, and before
    // ChooseGeometry, which therefore sees filler where the boot sector was bad.
    for (const BadSector& bad : archive.BadSectors)
        FillBadSector(archive.Bytes, archive.Geometry, bad.Where);
    image.FilledSectors = std::move(archive.BadSectors);
    image.Bytes = std::move(archive.Bytes);
    // The file-system fields still come from the boot sector when it agrees
    // with the archive's layout.
    image.Geometry = ChooseGeometry(image.Bytes, archive.Geometry);
    // Replaces whatever source ChooseGeometry recorded, because the layout was given by the
    // archive.
    image.Geometry.Source = GeometrySource::Archive;
    return image;
}

}  // namespace

// The hint about --geometry is left out for an empty file, which no geometry could make usable.
NotADiskImage::NotADiskImage(const std::string& path, const std::string& reason, bool empty)
    : ToolError(ExitInput,
                path + " is no archive and no diskette image" +
                    (empty ? ": " + reason
                           : " of a known geometry: " + reason +
                                 "; give its geometry with --geometry CxHxS[xB] if it is a raw "
                                 "image")),
      reason_(reason),
      empty_(empty) {}

DiskImage DiskImageFromBytes(std::vector<uint8_t> bytes, const std::string& path,
                             const DiskImageOptions& options) {
    if (bytes.size() > LargestImageBytes)
        throw ToolError(ExitInput, path + " is larger than any diskette this tool knows: " +
                                       std::to_string(bytes.size()) + " bytes");
    // The raw rules first: one jailed reader then tries the marked formats
    // and, for bytes that are no usable raw image, CFI, which has no mark of
    // its own; a hostile file costs one deadline at most.
    std::optional<GeometryChoice> raw;
    // A failure here only means that the bytes are no usable raw image; they may still be an
    // archive, so the error is dropped for now.
    try {
        raw = ChooseGeometry(bytes, options.Geometry);
    } catch (const ToolError&) {
    }
    std::string damage;
    const ArchiveKinds kinds = raw ? ArchiveKinds::Marked : ArchiveKinds::MarkedThenHeaderless;
    if (auto archive = ReadArchiveImage(bytes, path, kinds, &damage))
        return FromArchive(std::move(*archive), path, options);
    // No archive: so is a damaged one reported for bytes that are no raw image.
    if (!raw && !damage.empty()) throw ToolError(ExitInput, damage);
    // Tested before the geometry, so an empty file is reported as empty even when the caller gave
    // one.
    if (!raw && bytes.empty()) throw NotADiskImage(path, "it is empty", true);
    if (!raw && !options.Geometry) throw NotADiskImage(path, UnknownGeometryReason(bytes), false);
    // Reached only when the caller's geometry was rejected above. The same call is repeated
    // outside the try so that its own error reaches the caller.
    if (!raw) raw = ChooseGeometry(bytes, options.Geometry);  // throws why

    // Any damage text is dropped here: the raw rules accepted the bytes, and a raw image may
    // happen to begin like a marked archive.
    DiskImage image;
    image.Format = "raw";
    image.Geometry = *raw;
    image.Bytes = std::move(bytes);
    return image;
}

// The same size limit is tested again in DiskImageFromBytes, which can also be called with bytes
// that did not come through here.
DiskImage ReadDiskImage(const std::string& path, const DiskImageOptions& options) {
    return DiskImageFromBytes(
        ReadWholeFile(path, LargestImageBytes, "any diskette this tool knows"), path, options);
}

// A limit of 0 lists everything. With 40 sectors and a limit of 32, the first 32 are named and "
// and 8 more" follows; no sectors give an empty string.
std::string BadSectorList(const std::vector<BadSector>& sectors, std::size_t limit) {
    std::string list;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        if (limit && i == limit)
            return list + " and " + std::to_string(sectors.size() - i) + " more";
        const BadSector& bad = sectors[i];
        if (!list.empty()) list += ", ";
        list += SectorName(bad.Where) +
                (bad.Trouble == BadSector::DataError ? " (data error)" : " (missing)");
    }
    return list;
}

}  // namespace tools
