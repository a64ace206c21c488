#include "tools/images/archive_writer.h"

#include <array>
#include <cstring>

#include "tools/images/imagedisk_marks.h"
#include "tools/images/libdsk_glue.h"
#include "tools/output/memory_file.h"
#include "tools/output/tool_error.h"

// libdsk writes here in kova's own process, not in the jail that its readers
// run in. A writer is handed a geometry kova has checked against the format
// (tools/images/image_formats.cpp) and sector bytes that it copies or
// run-length encodes without reading any structure in them, and it writes
// only into a memory file of its own; the crafted input that the jail is for
// never reaches a parser here. The bytes it leaves are read back as kova's own
// output, never as an archive.

namespace tools {
namespace {

[[noreturn]] void Fail(const ImageFormat& format, const std::string& why) {
    throw ToolError(ExitOutput, "cannot make the " + std::string(format.Title) + " file: " + why);
}

// The smallest APRIDISK file: its header and one deleted record, which
// readers skip. The APRIDISK writer of libdsk 1.5.9 crashes creating a file
// (dsktrans -otype apridisk too), but writes one it opened whole on closing.
std::vector<uint8_t> EmptyApridiskFile() {
    std::vector<uint8_t> file(128 + 16, 0);
    constexpr char mark[] = "ACT Apricot disk image\x1A\x04";
    std::memcpy(file.data(), mark, sizeof mark - 1);
    constexpr std::array<uint8_t, 8> deletedRecord{0x00, 0x00, 0x1D, 0xE3, 0x90, 0x9E, 0x10, 0x00};
    std::memcpy(file.data() + 128, deletedRecord.data(), deletedRecord.size());
    return file;
}

void OpenForWriting(LibdskDrive& drive, MemoryFile& file, const ImageFormat& format) {
    const std::string driver(format.Driver);
    dsk_err_t error;
    if (driver == "apridisk") {
        const std::vector<uint8_t> empty = EmptyApridiskFile();
        file.Append(empty.data(), empty.size());
        error = dsk_open(drive.Address(), file.Path().c_str(), driver.c_str(), nullptr);
    } else {
        error = dsk_creat(drive.Address(), file.Path().c_str(), driver.c_str(), nullptr);
    }
    if (error) Fail(format, LibdskText(error));
}

void WriteTracks(LibdskDrive& drive, const std::vector<uint8_t>& disk, const media::Geometry& g,
                 const ImageFormat& format) {
    DSK_GEOMETRY layout = LibdskGeometry(g);
    const uint8_t* sector = disk.data();
    for (unsigned c = 0; c < g.cylinders; ++c) {
        for (unsigned h = 0; h < g.heads; ++h) {
            if (const dsk_err_t error = dsk_apform(drive.Get(), &layout, c, h, 0xF6))
                Fail(format, LibdskText(error));
            for (unsigned s = 1; s <= g.sectorsPerTrack; ++s, sector += g.bytesPerSector)
                if (const dsk_err_t error = dsk_pwrite(drive.Get(), &layout, sector, c, h, s))
                    Fail(format, LibdskText(error));
        }
    }
}

}  // namespace

std::vector<uint8_t> MakeArchiveFile(const std::vector<uint8_t>& disk,
                                     const media::Geometry& geometry, const ImageFormat& format,
                                     const std::vector<BadSector>& bad) {
    if (disk.size() != geometry.TotalBytes()) Fail(format, "the image does not match its geometry");
    SilenceLibdsk();
    // libdsk writes by name: a memory file, so that no copy of the diskette
    // lands in a temporary folder.
    MemoryFile file("kova-archive-out");
    LibdskDrive drive;
    OpenForWriting(drive, file, format);
    dsk_set_comment(drive.Get(), "Written by kova");
    WriteTracks(drive, disk, geometry, format);
    if (const dsk_err_t error = drive.Close()) Fail(format, LibdskText(error));
    std::vector<uint8_t> bytes;
    if (!file.ReadAll(bytes, LargestImageBytes * 2)) Fail(format, "it cannot be read back");
    // ImageDisk is the one format of the table that marks them.
    if (format.MarksBadSectors && !bad.empty()) return MarkImageDiskSectors(bytes, bad);
    return bytes;
}

}  // namespace tools
