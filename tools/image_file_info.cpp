// kova info on a diskette image that is not a self-restoring file: its
// format, geometry and bad sectors, as kova build would take it.
#include "tools/image_file_info.h"

#include <sys/stat.h>

#include <cstdio>

#include "image/device_params.h"
#include "tools/archive_image.h"
#include "tools/disk_image.h"
#include "tools/geometry.h"
#include "tools/json_writer.h"
#include "tools/tool_error.h"

namespace tools {
namespace {

// The wording for the JSON document, kept apart from SourceText, which words the same sources for
// the printed line. A source added to the enum needs a case in both, or it shows as unknown.
const char* SourceName(GeometrySource source) {
    switch (source) {
        case GeometrySource::BootSector:
            return "boot sector";
        case GeometrySource::StandardSize:
            return "size of a standard format";
        case GeometrySource::CommandLine:
            return "--geometry";
        case GeometrySource::Archive:
            return "archive's tracks";
    }
    return "unknown";
}

// The document is built whole in memory and written with one call at the end, so nothing is
// printed before it is complete.
void PrintJson(const std::string& path, uint64_t fileSize, const DiskImage& image) {
    const auto& f = image.Geometry.Fields;
    JsonWriter json;
    json.BeginObject();
    json.Key("schema").String("kova-image/1");
    json.Key("file").BeginObject();
    json.Key("path").String(path);
    // The size of the file on disk; imageBytes below counts the sector data held in memory, and
    // for an archive the two can differ.
    json.Key("size").Number(fileSize);
    json.EndObject();
    json.Key("format").String(image.Format);
    json.Key("archive").Bool(image.IsArchive);
    json.Key("diskette").BeginObject();
    json.Key("kind").String(DisketteKindName(f));
    json.Key("cylinders").Number(f.Cylinders);
    json.Key("heads").Number(f.Heads);
    json.Key("sectorsPerTrack").Number(f.SectorsPerTrack);
    json.Key("bytesPerSector").Number(f.BytesPerSector);
    json.Key("imageBytes").Number(image.Bytes.size());
    json.Key("geometrySource").String(SourceName(image.Geometry.Source));
    json.EndObject();
    // Tells how to read an empty badSectors list: when this is false, the format could not have
    // marked an unreadable sector.
    json.Key("marksDataErrors").Bool(image.MarksDataErrors);
    json.Key("badSectors").BeginArray();
    for (const BadSector& bad : image.FilledSectors) {
        json.BeginObject();
        json.Key("cylinder").Number(bad.Where.Cylinder);
        json.Key("head").Number(bad.Where.Head);
        json.Key("sector").Number(bad.Where.Sector);
        // Any trouble other than DataError is shown as missing.
        json.Key("trouble").String(bad.Trouble == BadSector::DataError ? "data error" : "missing");
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    std::fputs(json.Text().c_str(), stdout);
}

const char* SourceText(GeometrySource source) {
    switch (source) {
        case GeometrySource::BootSector:
            return "from the FAT boot sector";
        case GeometrySource::StandardSize:
            return "from the size of a standard format";
        case GeometrySource::CommandLine:
            return "from --geometry";
        case GeometrySource::Archive:
            return "from the tracks the archive records";
    }
    return "unknown";
}

}  // namespace

// The image is read before either form of output begins, so an error thrown from the reading
// leaves this function with nothing printed by it.
int ShowDiskImageInfo(const std::string& path, bool asJson) {
    DiskImageOptions options;
    options.AllowBadSectors = true;  // listed here, not refused
    DiskImage image;
    try {
        image = ReadDiskImage(path, options);
    } catch (const ToolError& error) {
        struct stat st {};
        // Only an input error on a path that exists gets the longer message below. Other exit
        // codes, and a path that stat cannot find, keep their own message, since calling a file
        // that isn't there an unusable image would mislead.
        if (error.Code() != ExitInput || stat(path.c_str(), &st) != 0) throw;
        throw ToolError(ExitInput, path +
                                       " is not a kova self-restoring file, nor a diskette "
                                       "image kova can use: " +
                                       error.what());
    }
    struct stat st {};
    // The image is already in memory, so a stat that fails now shows a size of 0 instead of ending
    // the command.
    const unsigned long long fileSize = stat(path.c_str(), &st) == 0 ? st.st_size : 0;
    if (asJson) {
        PrintJson(path, fileSize, image);
        return ExitOk;
    }
    const auto& f = image.Geometry.Fields;
    std::printf("File:              %s, %llu bytes\n", path.c_str(), fileSize);
    std::printf(
        "Format:            %s%s (not a self-restoring file: kova build makes one "
        "from it)\n",
        image.Format.c_str(), image.IsArchive ? " archive" : " diskette image");
    std::printf("Diskette:          %s, %u cylinders, %u heads, %u sectors of %u bytes\n",
                DisketteKindName(f).c_str(), f.Cylinders, f.Heads, f.SectorsPerTrack,
                f.BytesPerSector);
    std::printf("Geometry:          %s\n", SourceText(image.Geometry.Source));
    // The bytes are counted from the data, the sectors come from the geometry.
    std::printf("Image size:        %zu bytes (%u sectors)\n", image.Bytes.size(), f.TotalSectors);
    // The order of these cases matters. A raw image comes first because its empty list would prove
    // nothing; next comes a list with something in it; and only for an empty list does
    // MarksDataErrors decide whether "none" covers unreadable sectors or just missing ones.
    if (!image.IsArchive) {
        std::printf("Bad sectors:       a raw image has no marks for them\n");
    } else if (!image.FilledSectors.empty()) {
        std::printf("Bad sectors:       %zu marked unreadable or missing: %s\n",
                    image.FilledSectors.size(), BadSectorList(image.FilledSectors, 32).c_str());
    } else if (image.MarksDataErrors) {
        std::printf("Bad sectors:       none (the format marks unreadable and missing sectors)\n");
    } else {
        std::printf(
            "Bad sectors:       none missing (the format keeps no mark of unreadable "
            "sectors)\n");
    }
    return ExitOk;
}

}  // namespace tools
