/*
 * Turns whatever a source names into one DisketteSource in memory. LoadDisketteSource sends drives
 * to the drive reader and the rest to LoadDisketteFile, which reads the file whole and searches
 * its bytes for a stub slot. With a slot, the self-restoring reader delivers the image track by
 * track; without one, the bytes are taken as a disk image.
 */
#include "tools/commands/diskette_source.h"

#include <cctype>
#include <optional>

#include "image/stub_slot.h"
#include "platform/media/drive_table.h"
#include "tools/commands/drive_source.h"
#include "tools/commands/password_option.h"
#include "tools/images/disk_image.h"
#include "tools/output/file_io.h"
#include "tools/output/memory_file.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/image_reader.h"

namespace tools {
namespace {

// Its image, checked against its checksum. The reader reads a file by its
// name: standard input, read already, is handed to it in a memory file.
DisketteSource FromSelfRestoringFile(std::vector<uint8_t> bytes, const std::string& path,
                                     const SourceSettings& settings) {
    DisketteSource source;
    source.Name = path == "-" ? "standard input" : path;
    source.Format = "self-restoring file";
    ReadRequest read;
    read.Path = path;
    // Declared outside the block below because the reader opens its path later, so it has to live
    // until ReadSelfRestoringFile returns.
    std::optional<MemoryFile> memory;
    if (path == "-") {
        memory.emplace("kova-source", bytes.data(), bytes.size());
        read.Path = memory->Path();
    }
    bytes.clear();
    // Calling an empty std::function throws, and settings may come without a password source.
    if (settings.Password) read.Password = settings.Password();
    read.AskPassword = [&path] { return AskPasswordFor(path); };
    read.Sink = [&](const uint8_t* track, std::size_t size) {
        source.Bytes.insert(source.Bytes.end(), track, track + size);
    };
    const ImageReport report = ReadSelfRestoringFile(read);
    // The sink has already collected every track by now; throwing here drops them, so no caller
    // sees an image whose checksum differs.
    if (report.ComputedChecksum != report.StoredChecksum)
        throw ToolError(ExitDamaged, path + ": damaged: checksum differs");
    source.Fields = report.Fields;
    source.StoredChecksum = report.StoredChecksum;
    return source;
}

}  // namespace

media::Geometry GeometryOf(const DisketteSource& source) { return GeometryOf(source.Fields); }

bool NamesDrive(const std::string& source) {
    // "a" and "a:" are drives, "ab" and "1:" are not; a file named a needs "./a". The size test
    // guards source[0] for an empty name, and the cast keeps std::isalpha defined for bytes above
    // 127.
    const bool letter = (source.size() == 1 || (source.size() == 2 && source[1] == ':')) &&
                        std::isalpha(static_cast<unsigned char>(source[0]));
    return letter || (source != "-" && media::LinuxHostDrives().IsBlockDevice(source));
}

DisketteSource LoadDisketteFile(const std::string& path, const SourceSettings& settings) {
    std::vector<uint8_t> bytes =
        ReadWholeFile(path, LargestSelfRestoringFileBytes,
                      "any self-restoring file or diskette image kova knows");
    // The content decides, not the file's name. Geometry and AllowBadSectors reach only the disk
    // image route below.
    if (image::FindSlot(bytes.data(), bytes.size()) >= 0)
        return FromSelfRestoringFile(std::move(bytes), path, settings);
    DiskImageOptions imageOptions;
    imageOptions.Geometry = settings.Geometry;
    imageOptions.AllowBadSectors = settings.AllowBadSectors;
    DiskImage image = DiskImageFromBytes(std::move(bytes), path, imageOptions);
    DisketteSource source;
    source.Name = path == "-" ? "standard input" : path;
    source.Format = image.Format;
    source.Fields = image.Geometry.Fields;
    source.Bytes = std::move(image.Bytes);
    source.FilledSectors = std::move(image.FilledSectors);
    return source;
}

DisketteSource LoadDisketteSource(const std::string& source, const SourceSettings& settings) {
    if (!NamesDrive(source)) return LoadDisketteFile(source, settings);
    DriveImage drive = ReadWholeDrive(source, settings.Quiet);
    // StoredChecksum and FilledSectors stay empty, as a drive has neither.
    DisketteSource read;
    read.Name = drive.Name;
    read.Format = "raw";
    read.Bytes = std::move(drive.Bytes);
    read.Fields = drive.Fields;
    return read;
}

}  // namespace tools
