/*
 * Turns a file or standard input into a diskette image in memory, together with its geometry and
 * format name. The whole input is read first, and its content decides the route: bytes in which a
 * stub slot is found go through the self-restoring reader, which delivers the image through a
 * callback, and other bytes go to the disk image decoder. Both routes end in the same SourceImage,
 * and failures found here leave as ToolError.
 */
#include "tools/commands/source_image.h"

#include <optional>

#include "image/stub_slot.h"
#include "tools/commands/password_option.h"
#include "tools/images/disk_image.h"
#include "tools/output/file_io.h"
#include "tools/output/memory_file.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/image_reader.h"

namespace tools {
namespace {

// The image a self-restoring file carries. The reader reads a file by its
// name: standard input, read already, is handed to it in a memory file.
SourceImage FromSelfRestoringFile(const std::string& path, std::vector<uint8_t> bytes,
                                  const ParsedOptions& options) {
    ReadRequest read;
    read.Path = path;
    std::optional<MemoryFile> memory;
    if (path == "-") {
        memory.emplace("kova-source", bytes.data(), bytes.size());
        read.Path = memory->Path();
        read.Name = path;
    }
    bytes.clear();
    SourceImage source;
    source.Format = "self-restoring file";
    read.Password = PasswordFromOptions(options);
    read.AskPassword = [&path] { return AskPasswordFor(path); };
    // Appends in delivery order, so the image has the order in which the reader hands out its
    // pieces.
    read.Sink = [&source](const uint8_t* track, std::size_t size) {
        source.Bytes.insert(source.Bytes.end(), track, track + size);
    };
    const ImageReport report = ReadSelfRestoringFile(read);
    // The checksums are compared once the whole image has gone through the sink; throwing here
    // drops the collected bytes with the local source.
    if (report.ComputedChecksum != report.StoredChecksum)
        throw ToolError(ExitDamaged, path + ": damaged: checksum differs");
    source.Geometry = GeometryOf(report.Fields);
    return source;
}

}  // namespace

SourceImage ReadSourceImage(const std::string& path, const ParsedOptions& options) {
    RefuseStandardInputTwice(options, path);
    std::vector<uint8_t> bytes =
        ReadWholeFile(path, LargestSelfRestoringFileBytes,
                      "any self-restoring file or diskette image kova knows");
    if (image::FindSlot(bytes.data(), bytes.size()) >= 0)
        return FromSelfRestoringFile(path, std::move(bytes), options);

    DiskImageOptions imageOptions;
    imageOptions.AllowBadSectors = true;
    // Looked at only on this route: a self-restoring file has returned above and takes its
    // geometry from its own fields.
    if (const auto text = options.Value("geometry")) {
        imageOptions.Geometry = ParseGeometry(*text);
        if (!imageOptions.Geometry)
            throw ToolError(ExitUsage, "--geometry wants CxHxS or CxHxSxB, not '" + *text + "'");
    }
    DiskImage image = DiskImageFromBytes(std::move(bytes), path, imageOptions);
    SourceImage source;
    source.Format = image.Format;
    source.Geometry = GeometryOf(image.Geometry.Fields);
    source.Bytes = std::move(image.Bytes);
    source.BadSectors = std::move(image.FilledSectors);
    return source;
}

}  // namespace tools
