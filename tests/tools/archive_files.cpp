/*
 * Turns raw diskette bytes, in cylinder, head, sector order, into archive files for the tests. Two
 * functions drive libdsk and leave a file on disk, returning an empty string or an error text; the
 * APRIDISK and ImageDisk makers build the bytes in memory and leave saving to the caller. The raw
 * data is walked in step with the layout's loops, so it must hold at least cylinders * heads *
 * sectors * sector size bytes. For a damaged archive, ImdTracksOf makes a track list, the caller
 * alters it, and ImageDiskFile writes it out as it stands.
 */
#include "tests/tools/archive_files.h"

#include <cstddef>
#include <cstring>

#include <libdsk.h>

// libdsk leaks what some of its drivers allocate while they reject a file.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdsk.so\n"; }

namespace kovatest {
namespace {

// Empty callbacks for libdsk's progress messages, which keep them out of the test output.
void Quiet(const char*) {}
void QuietEnd() {}

void PutU16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

}  // namespace

std::string WriteWithLibdsk(const std::vector<uint8_t>& raw, const Layout& layout,
                            const std::string& driver, const std::string& path) {
    dsk_reportfunc_set(Quiet, QuietEnd);
    DSK_GEOMETRY g{};
    g.dg_sidedness = SIDES_ALT;
    g.dg_cylinders = layout.Cylinders;
    g.dg_heads = layout.Heads;
    g.dg_sectors = layout.Sectors;
    g.dg_secbase = 1;
    g.dg_secsize = layout.SectorBytes;
    // Nine sectors of 512 bytes make 4608 and take RATE_SD; eighteen make 9216 and take RATE_HD.
    // Exactly 5120 still counts as SD.
    g.dg_datarate = layout.Sectors * layout.SectorBytes <= 5120 ? RATE_SD : RATE_HD;
    g.dg_rwgap = 0x1B;
    g.dg_fmtgap = 0x54;
    DSK_PDRIVER drive = nullptr;
    dsk_err_t error = dsk_creat(&drive, path.c_str(), driver.c_str(), nullptr);
    if (error) return std::string("dsk_creat: ") + dsk_strerror(error);
    const uint8_t* sector = raw.data();
    for (unsigned c = 0; c < layout.Cylinders && !error; ++c) {
        for (unsigned h = 0; h < layout.Heads && !error; ++h) {
            error = dsk_apform(drive, &g, c, h, 0xF6);
            for (unsigned s = 1; s <= layout.Sectors && !error; ++s, sector += layout.SectorBytes)
                error = dsk_pwrite(drive, &g, sector, c, h, s);
        }
    }
    // Closed after a failed write too, so that the handle is released; a write error is reported
    // ahead of a close error.
    const dsk_err_t closed = dsk_close(&drive);
    if (error) return std::string("writing: ") + dsk_strerror(error);
    if (closed) return std::string("dsk_close: ") + dsk_strerror(closed);
    return "";
}

std::string CopyWithLibdsk(const std::string& from, const std::string& driver,
                           const std::string& to) {
    dsk_reportfunc_set(Quiet, QuietEnd);
    DSK_PDRIVER source = nullptr, target = nullptr;
    if (const dsk_err_t e = dsk_open(&source, from.c_str(), nullptr, nullptr))
        return std::string("dsk_open: ") + dsk_strerror(e);
    if (const dsk_err_t e = dsk_creat(&target, to.c_str(), driver.c_str(), nullptr)) {
        dsk_close(&source);
        return std::string("dsk_creat: ") + dsk_strerror(e);
    }
    const dsk_err_t copied = dsk_copy(nullptr, source, target);
    // Both handles are closed before either error is looked at. The source was only read, so its
    // close result is dropped.
    const dsk_err_t closed = dsk_close(&target);
    dsk_close(&source);
    if (copied) return std::string("dsk_copy: ") + dsk_strerror(copied);
    if (closed) return std::string("dsk_close: ") + dsk_strerror(closed);
    return "";
}

// APRIDISK: a 128-byte signature block, then one record a sector: item type,
// compression, header size, data size, head, sector, cylinder, data.
std::vector<uint8_t> ApridiskFile(const std::vector<uint8_t>& raw, const Layout& layout) {
    std::vector<uint8_t> out(128, 0);
    const char signature[] = "ACT Apricot disk image\032\004";
    // The array's closing NUL is left out: 24 of its 25 bytes are copied, and the other 104 of the
    // block stay zero.
    std::memcpy(out.data(), signature, sizeof signature - 1);
    const uint8_t* sector = raw.data();
    for (unsigned c = 0; c < layout.Cylinders; ++c) {
        for (unsigned h = 0; h < layout.Heads; ++h) {
            for (unsigned s = 1; s <= layout.Sectors; ++s, sector += layout.SectorBytes) {
                PutU32(out, 0xE31D0001);  // a sector
                PutU16(out, 0x9E90);      // not compressed
                // The record header's own length: 4 + 2 + 2 + 4 + 1 + 1 + 2 bytes, this field
                // included.
                PutU16(out, 16);
                PutU32(out, layout.SectorBytes);
                out.push_back(static_cast<uint8_t>(h));
                out.push_back(static_cast<uint8_t>(s));
                PutU16(out, c);
                out.insert(out.end(), sector, sector + layout.SectorBytes);
            }
        }
    }
    return out;
}

// ImageDisk: an ASCII header ended by 0x1A, then each track: mode, cylinder,
// head, sector count, size code, the sector numbering map, and one record a
// sector (0 unavailable, 1 data, 5 data with a CRC error).
std::vector<uint8_t> ImageDiskFile(const std::vector<ImdTrack>& tracks) {
    const std::string header = "IMD 1.18: 01/01/1995 12:00:00\r\nkova test archive\x1a";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (const ImdTrack& t : tracks) {
        // The size is 128 << code: 256 bytes give 1, 512 give 2. Another size is rounded up, so
        // each sector's data must be exactly that long.
        unsigned code = 0;
        while ((128u << code) < t.SectorBytes) ++code;
        out.push_back(5);  // MFM, 250 kbit/s
        out.push_back(static_cast<uint8_t>(t.Cylinder));
        out.push_back(static_cast<uint8_t>(t.Head));
        out.push_back(static_cast<uint8_t>(t.Sectors.size()));
        out.push_back(static_cast<uint8_t>(code));
        // Numbers go out unchecked, so a test can give a track sector 0, a duplicate or an extra
        // one.
        for (const ImdSector& s : t.Sectors) out.push_back(static_cast<uint8_t>(s.Number));
        for (const ImdSector& s : t.Sectors) {
            // Empty data wins over DataError: the sector's record is the single byte 0, but it
            // keeps its place in the count and the map.
            if (s.Data.empty()) {
                out.push_back(0);
                continue;
            }
            out.push_back(s.DataError ? 5 : 1);
            out.insert(out.end(), s.Data.begin(), s.Data.end());
        }
    }
    return out;
}

std::vector<ImdTrack> ImdTracksOf(const std::vector<uint8_t>& raw, const Layout& layout) {
    std::vector<ImdTrack> tracks;
    auto sector = raw.begin();
    for (unsigned c = 0; c < layout.Cylinders; ++c) {
        for (unsigned h = 0; h < layout.Heads; ++h) {
            ImdTrack track{c, h, {}, layout.SectorBytes};
            for (unsigned s = 1; s <= layout.Sectors; ++s, sector += layout.SectorBytes)
                track.Sectors.push_back(
                    {s, std::vector<uint8_t>(sector, sector + layout.SectorBytes)});
            tracks.push_back(track);
        }
    }
    return tracks;
}

}  // namespace kovatest
