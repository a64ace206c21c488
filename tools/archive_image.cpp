/*
 * Turns sector-level diskette archives into a flat image with a list of bad sectors, and a flat
 * image into an ImageDisk file, both through libdsk. As libdsk works on named files, the bytes
 * pass through a temporary file in either direction. For reading, the drivers are tried in turn,
 * and the first that opens the copy is used: the sector IDs of its tracks are collected, one
 * layout for the whole diskette is derived from them, and the sectors are then read in image
 * order. A layout that does not fit ends in a ToolError, while absent or damaged sectors are only
 * recorded.
 */
#include "tools/archive_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

// libdsk.h uses size_t without including its header.
#include <libdsk.h>

#include "tools/file_io.h"
#include "tools/tool_error.h"

namespace tools {
namespace {

// The libdsk drivers of sector-level diskette archives that carry a mark of
// their own, in libdsk's order of detection. Left out: the drivers for drives
// (floppy, remote), directories (rcpmfs), hard disks and emulator images
// without a mark (myz80, simh, nanowasp, logical, jv3, ydsk), and raw images,
// which kova reads itself.
struct ArchiveFormat {
    // The driver name handed to dsk_open, as opposed to Name, which appears in messages.
    const char* Driver;
    const char* Name;
    bool MarksDataErrors;
};

// The order counts: ReadArchiveImage stops at the first driver that opens the file.
constexpr ArchiveFormat MarkedFormats[] = {
    {"dsk", "CPCEMU DSK", true},     {"edsk", "extended CPCEMU DSK", true},
    {"apridisk", "APRIDISK", false}, {"copyqm", "CopyQM", false},
    {"tele", "TeleDisk", true},      {"ldbs", "LibDsk block store (LDBS)", true},
    {"sap", "SAP", false},           {"qrst", "Quick Release Sector Transfer", false},
    {"imd", "ImageDisk", true},
};
// Tried last and only on request, since without a mark there is little to tell such a file from
// other data.
constexpr ArchiveFormat HeaderlessFormat = {"cfi", "CFI", false};

// libdsk reports progress ("Checking compression...") on the terminal unless
// told where else to put it.
void Quiet(const char*) {}
void QuietEnd() {}

// Owns a libdsk handle, so that an open archive is closed also when a ToolError leaves the
// function.
class Drive {
public:
    ~Drive() {
        // dsk_close sets the handle to null, so after an explicit Close there is nothing left to
        // do here.
        if (handle_) dsk_close(&handle_);
    }
    // For dsk_open and dsk_creat, which store the new handle through this pointer.
    DSK_PDRIVER* Address() { return &handle_; }
    DSK_PDRIVER Get() const { return handle_; }
    // Closes explicitly, for drivers that write their file on close.
    dsk_err_t Close() { return handle_ ? dsk_close(&handle_) : DSK_ERR_OK; }

private:
    DSK_PDRIVER handle_ = nullptr;
};

std::string LibdskText(dsk_err_t error) { return dsk_strerror(error); }

std::string TrackName(unsigned cylinder, unsigned head) {
    return "cylinder " + std::to_string(cylinder) + " head " + std::to_string(head);
}

// Cylinder and Head say where the track was read; the IDs carry their own marks, which may differ
// and are compared in CommonGeometry.
struct TrackIds {
    unsigned Cylinder = 0, Head = 0;
    std::vector<DSK_FORMAT> Ids;
};

// The sector IDs of every track the archive holds, head 0 and 1 of
// cylinders 0 to 255.
std::vector<TrackIds> ReadTrackIds(DSK_PDRIVER drive, DSK_GEOMETRY scan) {
    // The probed geometry may claim fewer cylinders or heads than the archive has, so the scan
    // covers the full range. Only the local copy is changed.
    scan.dg_cylinders = 256;
    scan.dg_heads = 2;
    std::vector<TrackIds> tracks;
    for (unsigned c = 0; c < 256; ++c) {
        for (unsigned h = 0; h < 2; ++h) {
            dsk_psect_t count = 0;
            DSK_FORMAT* ids = nullptr;
            // A track that gives an error or no sectors is left out of the result. If it lies
            // inside the final layout, its sectors turn up as missing later.
            const dsk_err_t error = dsk_ptrackids(drive, &scan, c, h, &count, &ids);
            if (error == DSK_ERR_OK && count > 0 && ids)
                tracks.push_back({c, h, std::vector<DSK_FORMAT>(ids, ids + count)});
            // libdsk allocates the list, so it is released with dsk_free, whatever the call
            // returned.
            if (ids) dsk_free(ids);
        }
    }
    return tracks;
}

// The value counted most often. The map runs in ascending order and only a higher count replaces
// the best, so a tie goes to the smaller value: 8 and 9 counted five times each give 8. An empty
// map gives a zero value.
template <typename T>
T MostCommon(const std::map<T, unsigned>& counts) {
    T best{};
    unsigned seen = 0;
    for (const auto& [value, times] : counts)
        if (times > seen) best = value, seen = times;
    return best;
}

// Never returns, so callers can use it as a guard without an else.
[[noreturn]] void Unholdable(const std::string& path, const std::string& format,
                             const std::string& why) {
    throw ToolError(ExitInput, path + ": this " + format +
                                   " archive cannot go into a self-restoring file: " + why);
}

// The common layout of all tracks; refuses a track that a self-restoring
// file, which holds one sector count and size for the whole diskette, cannot
// hold. Sectors absent from a track are missing sectors, not a refusal.
DiskGeometry CommonGeometry(const std::vector<TrackIds>& tracks, const std::string& path,
                            const std::string& format) {
    // Must come first: without tracks the counts below would be empty and the layout zero.
    if (tracks.empty()) Unholdable(path, format, "it holds no sectors");
    // Sizes are counted per sector, sector counts per track. With 159 tracks of 9 sectors and one
    // of 8, the layout has 9, and the short track merely lacks a sector.
    std::map<std::size_t, unsigned> sizes;
    std::map<std::size_t, unsigned> counts;
    unsigned lastCylinder = 0, heads = 1;
    for (const TrackIds& t : tracks) {
        for (const DSK_FORMAT& id : t.Ids) ++sizes[id.fmt_secsize];
        ++counts[t.Ids.size()];
        lastCylinder = std::max(lastCylinder, t.Cylinder);
        if (t.Head == 1) heads = 2;
    }
    const std::size_t size = MostCommon(sizes);
    const std::size_t sectors = MostCommon(counts);
    for (const TrackIds& t : tracks) {
        const std::string track = TrackName(t.Cylinder, t.Head);
        std::set<unsigned> numbers;
        for (const DSK_FORMAT& id : t.Ids) {
            // One odd sector is enough to refuse the archive, as the image has a single size for
            // all of them.
            if (id.fmt_secsize != size)
                Unholdable(path, format,
                           track + " holds a sector of " + std::to_string(id.fmt_secsize) +
                               " bytes, the other tracks sectors of " + std::to_string(size));
            // Together with the check for duplicates this also refuses a track with more sectors
            // than the common count: distinct numbers from 1 to 9 cannot make ten.
            if (id.fmt_sector < 1 || id.fmt_sector > sectors)
                Unholdable(path, format,
                           track + " holds sector " + std::to_string(id.fmt_sector) +
                               ", the other tracks sectors 1 to " + std::to_string(sectors));
            if (!numbers.insert(id.fmt_sector).second)
                Unholdable(path, format,
                           track + " holds sector " + std::to_string(id.fmt_sector) + " twice");
            // The flat image keeps only a sector's place, so a mark that names another place would
            // be lost.
            if (id.fmt_cylinder != t.Cylinder || id.fmt_head != t.Head)
                Unholdable(
                    path, format,
                    track + " holds a sector marked as " + TrackName(id.fmt_cylinder, id.fmt_head));
        }
    }
    DiskGeometry g;
    // The values are capped before they are narrowed to 16 bits. Otherwise a sector size of 66048
    // would wrap round to 512 and pass the check below; capped at 65535 it is refused.
    g.Cylinders = static_cast<uint16_t>(std::min<unsigned>(lastCylinder + 1, 65535));
    g.Heads = static_cast<uint16_t>(heads);
    g.SectorsPerTrack = static_cast<uint16_t>(std::min<std::size_t>(sectors, 65535));
    g.BytesPerSector = static_cast<uint16_t>(std::min<std::size_t>(size, 65535));
    if (!HoldableGeometry(g))
        Unholdable(path, format,
                   "its layout of " + std::to_string(lastCylinder + 1) + " cylinders, " +
                       std::to_string(heads) + " heads, " + std::to_string(sectors) +
                       " sectors of " + std::to_string(size) +
                       " bytes is beyond a diskette's (1-255 cylinders, 1-63 sectors of "
                       "128-4096 bytes)");
    return g;
}

// Builds the libdsk description for both reading and writing. Sectors count from 1, as in the
// loops that use it.
DSK_GEOMETRY LibdskGeometry(const DiskGeometry& g) {
    DSK_GEOMETRY d{};
    d.dg_sidedness = SIDES_ALT;
    d.dg_cylinders = g.Cylinders;
    d.dg_heads = g.Heads;
    d.dg_sectors = g.SectorsPerTrack;
    d.dg_secbase = 1;
    d.dg_secsize = g.BytesPerSector;
    // 250 kbit/s for the double-density formats up to 10 sectors of 512
    // bytes, 500 for the high-density ones up to DMF's 21, 1 Mbit/s beyond.
    const unsigned trackBytes = unsigned{g.SectorsPerTrack} * g.BytesPerSector;
    // 9 x 512 = 4608 bytes gives RATE_SD, 18 x 512 = 9216 gives RATE_HD, and 36 x 512 = 18432
    // gives RATE_ED. The limits are 10 x 512 = 5120 and 21 x 512 = 10752, both included in the
    // lower class.
    d.dg_datarate = trackBytes <= 5120 ? RATE_SD : trackBytes <= 10752 ? RATE_HD : RATE_ED;
    d.dg_rwgap = trackBytes <= 5120 ? 0x2A : 0x1B;
    d.dg_fmtgap = trackBytes <= 5120 ? 0x50 : 0x6C;
    d.dg_fm = RECMODE_MFM;
    return d;
}

// Expects a drive that is already open and leaves closing it to the caller.
ArchiveImage ReadOpenArchive(DSK_PDRIVER drive, const ArchiveFormat& format,
                             const std::string& path) {
    ArchiveImage archive;
    archive.Format = format.Name;
    archive.MarksDataErrors = format.MarksDataErrors;
    if (const char* compression = dsk_compname(drive)) {
        if (std::strcmp(compression, "tdlzh") == 0) archive.Format += " (advanced compression)";
        else if (std::strcmp(compression, "sq") == 0) archive.Format += " (squeezed)";
    }

    DSK_GEOMETRY probed{};
    // If libdsk cannot tell the geometry, the 1.44M format stands in. That is enough to scan with,
    // because the final layout comes from the sector IDs and not from here.
    if (dsk_getgeom(drive, &probed) != DSK_ERR_OK)
        dg_stdformat(&probed, FMT_1440K, nullptr, nullptr);
    if ((probed.dg_fm & RECMODE_MASK) == RECMODE_FM)
        Unholdable(path, archive.Format,
                   "it is recorded in FM (single density), which the restorers do not write");

    const std::vector<TrackIds> tracks = ReadTrackIds(drive, probed);
    const DiskGeometry g = CommonGeometry(tracks, path, archive.Format);
    archive.Geometry = g;

    DSK_GEOMETRY read = LibdskGeometry(g);
    // The archive's probed data rate takes the place of the one estimated from the track size.
    read.dg_datarate = probed.dg_datarate;
    std::map<std::pair<unsigned, unsigned>, std::set<unsigned>> present;
    for (const TrackIds& t : tracks)
        for (const DSK_FORMAT& id : t.Ids) present[{t.Cylinder, t.Head}].insert(id.fmt_sector);

    // Zeros throughout from the start, so a missing sector needs no writing and the sectors after
    // it keep their place.
    archive.Bytes.assign(g.Bytes(), 0);
    uint8_t* out = archive.Bytes.data();
    for (unsigned c = 0; c < g.Cylinders; ++c) {
        for (unsigned h = 0; h < g.Heads; ++h) {
            // A track that was not scanned gets an empty set here, so all of its sectors are
            // recorded as missing.
            const auto& numbers = present[{c, h}];
            // The output position moves on in the loop header, so the continue statements below
            // still advance it by one sector.
            for (unsigned s = 1; s <= g.SectorsPerTrack; ++s, out += g.BytesPerSector) {
                const SectorAddress where{static_cast<uint16_t>(c), static_cast<uint8_t>(h),
                                          static_cast<uint8_t>(s)};
                if (!numbers.count(s)) {
                    archive.BadSectors.push_back({where, BadSector::Missing});
                    continue;
                }
                const dsk_err_t error = dsk_pread(drive, &read, out, c, h, s);
                if (error == DSK_ERR_OK) continue;
                // A failed read may have left part of the data behind; a bad sector is to be zero
                // in the image.
                std::memset(out, 0, g.BytesPerSector);
                // Damaged data and a sector that is not found are recorded and reading goes on.
                // Other errors concern more than one sector's content and end the run.
                if (error == DSK_ERR_DATAERR)
                    archive.BadSectors.push_back({where, BadSector::DataError});
                else if (error == DSK_ERR_NODATA || error == DSK_ERR_NOADDR)
                    archive.BadSectors.push_back({where, BadSector::Missing});
                else
                    throw ToolError(ExitInput, "cannot read " + SectorName(where) + " of the " +
                                                   archive.Format + " archive " + path + ": " +
                                                   LibdskText(error));
            }
        }
    }
    return archive;
}

// A private file in the temporary directory, removed at the end of the
// scope: libdsk opens files by name, and reads and writes them there.
class TemporaryFile {
public:
    // Without bytes the file is created empty, ready for libdsk to write to.
    explicit TemporaryFile(const std::vector<uint8_t>& bytes = {}) {
        const char* dir = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset.
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/kova-archive-XXXXXX";
        // mkstemp replaces the X letters in path_ itself, so from here on it holds the real name.
        const int fd = mkstemp(path_.data());
        if (fd < 0)
            throw ToolError(ExitOutput, "cannot create a temporary file in " +
                                            path_.substr(0, path_.rfind('/')) + ": " +
                                            std::strerror(errno));
        std::size_t done = 0;
        // write may take fewer bytes than offered, so it is repeated from where it stopped; an
        // interrupted call is simply tried again.
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Taken before close and unlink, either of which may change errno.
                const std::string why = std::strerror(errno);
                close(fd);
                // The destructor does not run for an object whose constructor throws, so the file
                // has to be removed here.
                unlink(path_.c_str());
                throw ToolError(ExitOutput,
                                "cannot write the temporary file " + path_ + ": " + why);
            }
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    }
    ~TemporaryFile() { unlink(path_.c_str()); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

// Cylinder 5, head 0, sector 3 reads "C5 H0 S3".
std::string SectorName(const SectorAddress& where) {
    return "C" + std::to_string(where.Cylinder) + " H" + std::to_string(where.Head) + " S" +
           std::to_string(where.Sector);
}

// Returns nothing if no driver opens the file; a file that opens but does not fit throws instead.
// The first driver that fails with more than "not mine" fills damage, if the caller passed an
// empty string for it. The search still goes on, so damage can be set even when a later driver
// succeeds.
std::optional<ArchiveImage> ReadArchiveImage(const std::vector<uint8_t>& bytes,
                                             const std::string& path, bool tryHeaderless,
                                             std::string* damage) {
    // Declared ahead of the drives, so that it is removed only after the last of them is closed.
    const TemporaryFile copy(bytes);
    dsk_reportfunc_set(Quiet, QuietEnd);
    std::vector<ArchiveFormat> formats(std::begin(MarkedFormats), std::end(MarkedFormats));
    if (tryHeaderless) formats.push_back(HeaderlessFormat);
    for (const ArchiveFormat& format : formats) {
        // A new handle for each driver, closed before the next one is tried.
        Drive drive;
        const dsk_err_t error =
            dsk_open(drive.Address(), copy.Path().c_str(), format.Driver, nullptr);
        if (error == DSK_ERR_OK) return ReadOpenArchive(drive.Get(), format, path);
        // A driver that knows the file by its mark but cannot read it. libdsk
        // says "system error" for a file that ends early, with a stale errno.
        if (error != DSK_ERR_NOTME && damage && damage->empty())
            *damage =
                path + ": a damaged " +
                (error == DSK_ERR_COMPRESS ? std::string("compressed") : std::string(format.Name)) +
                " archive (" +
                (error == DSK_ERR_SYSERR ? "it ends early or cannot be read" : LibdskText(error)) +
                ")";
    }
    return std::nullopt;
}

// The disk must hold geometry.Bytes() bytes in the order cylinder, head, sector, because the
// sectors are taken from it one after the other without looking at its size.
std::vector<uint8_t> MakeImageDiskFile(const std::vector<uint8_t>& disk,
                                       const DiskGeometry& geometry) {
    dsk_reportfunc_set(Quiet, QuietEnd);
    // Created before the drive and so destroyed after it: on an error the drive is closed first,
    // then the file is removed.
    const TemporaryFile file;
    DSK_GEOMETRY g = LibdskGeometry(geometry);
    const auto fail = [&](dsk_err_t error) -> ToolError {
        return ToolError(ExitOutput, "cannot make the ImageDisk file: " + LibdskText(error));
    };
    Drive drive;
    if (const dsk_err_t error = dsk_creat(drive.Address(), file.Path().c_str(), "imd", nullptr))
        throw fail(error);
    dsk_set_comment(drive.Get(), "Written by kova extract");
    const uint8_t* sector = disk.data();
    for (unsigned c = 0; c < geometry.Cylinders; ++c) {
        for (unsigned h = 0; h < geometry.Heads; ++h) {
            // Each track is formatted before its sectors are written, which gives the file the
            // sector IDs the writes look for. The filler 0xF6 is then replaced by the image data.
            if (const dsk_err_t error = dsk_apform(drive.Get(), &g, c, h, 0xF6)) throw fail(error);
            for (unsigned s = 1; s <= geometry.SectorsPerTrack;
                 ++s, sector += geometry.BytesPerSector)
                if (const dsk_err_t error = dsk_pwrite(drive.Get(), &g, sector, c, h, s))
                    throw fail(error);
        }
    }
    // The file is complete only after closing, so this comes before reading it back. An error here
    // is reported, whereas one in the destructor of Drive would be dropped.
    if (const dsk_err_t error = drive.Close()) throw fail(error);
    // Twice the largest image leaves room for what the format adds to the sector data.
    return ReadWholeFile(file.Path(), LargestImageBytes * 2, "an ImageDisk file of any diskette");
}

}  // namespace tools
