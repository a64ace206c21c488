// Diskette archive files for the tests: made from a raw image with libdsk's
// own writers, or, where libdsk has none that works (APRIDISK) or cannot mark
// a sector bad (ImageDisk), written here after the formats' public
// descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovatest {

struct Layout {
    unsigned Cylinders, Heads, Sectors, SectorBytes = 512;
};

// `raw` (cylinder, head, sector order) as a file of libdsk driver `driver`
// ("imd", "tele", "copyqm", "ldbs", "cfi"...). Returns "" or why it failed.
std::string WriteWithLibdsk(const std::vector<uint8_t>& raw, const Layout& layout,
                            const std::string& driver, const std::string& path);

// `raw` as an APRIDISK file.
std::vector<uint8_t> ApridiskFile(const std::vector<uint8_t>& raw, const Layout& layout);

// One sector of an ImageDisk file being made by hand.
struct ImdSector {
    unsigned Number;
    std::vector<uint8_t> Data;  // empty: "data unavailable"
    bool DataError = false;     // recorded with a CRC error
};
struct ImdTrack {
    unsigned Cylinder, Head;
    std::vector<ImdSector> Sectors;
    unsigned SectorBytes = 512;  // one size for the whole track, as ImageDisk keeps it
};

// An ImageDisk 1.18 file of these tracks, MFM at 250 kbit/s.
std::vector<uint8_t> ImageDiskFile(const std::vector<ImdTrack>& tracks);

// The sectors of `raw` laid out as `layout` as ImageDisk tracks.
std::vector<ImdTrack> ImdTracksOf(const std::vector<uint8_t>& raw, const Layout& layout);

// A copy of the archive at `from` as libdsk driver `driver` through libdsk's
// whole-disk copy, which keeps the marks of bad sectors.
std::string CopyWithLibdsk(const std::string& from, const std::string& driver,
                           const std::string& to);

}  // namespace kovatest
