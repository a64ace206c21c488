// kova info on a diskette image that is not a self-restoring file: its
// format, geometry and bad sectors, as kova build would take it.
#include "tools/images/image_file_info.h"

#include <cstdio>
#include <optional>

#include "image/device_params.h"
#include "tools/filesystem/fat_summary.h"
#include "tools/images/archive_image.h"
#include "tools/images/disk_image.h"
#include "tools/images/geometry.h"
#include "tools/output/file_io.h"
#include "tools/output/json_writer.h"
#include "tools/output/terminal_text.h"
#include "tools/output/tool_error.h"
#include "tools/output/wording.h"

namespace tools {
namespace {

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
    // Reached by a value outside the four enumerators, such as one cast from a number.
    return "unknown";
}

// The document; for a file that is no usable image, its format and diskette
// are null and `problem` says why.
void PrintJson(const std::string& path, std::optional<uint64_t> fileSize, const DiskImage* found,
               const std::string& problem) {
    // The document is built in memory and printed in one go at the end. A null `found` selects the
    // failure form, which uses `problem`; otherwise `problem` is ignored.
    JsonWriter json;
    json.BeginObject();
    json.Key("schema").String("kova-image/1");
    json.Key("file").BeginObject();
    json.Key("path").String(path);
    json.Key("size");
    // Null when the caller could not learn the size, as may happen if the file could not be read.
    fileSize ? json.Number(*fileSize) : json.Null();
    json.EndObject();
    if (!found) {
        // The failure form has the same top-level members in the same order as the success form,
        // so a reader can look up each key without first asking which form it got.
        for (const char* member : {"format", "archive", "diskette", "marksDataErrors"})
            json.Key(member).Null();
        json.Key("badSectors").BeginArray().EndArray();
        json.Key("filesystem").Null();
        json.Key("problems").BeginArray().String(problem).EndArray();
        json.EndObject();
        std::fputs(json.Text().c_str(), stdout);
        return;
    }
    const DiskImage& image = *found;
    const auto& f = image.Geometry.Fields;
    json.Key("format").String(image.Format);
    json.Key("archive").Bool(image.IsArchive);
    json.Key("diskette").BeginObject();
    json.Key("kind").String(DisketteKindName(f));
    json.Key("cylinders").Number(f.Cylinders);
    json.Key("heads").Number(f.Bpb.heads);
    json.Key("sectorsPerTrack").Number(f.Bpb.sectorsPerTrack);
    json.Key("bytesPerSector").Number(f.Bpb.bytesPerSector);
    // The size of the decoded sectors, which for an archive can differ from the file size given
    // above.
    json.Key("imageBytes").Number(image.Bytes.size());
    json.Key("geometrySource").String(SourceName(image.Geometry.Source));
    json.EndObject();
    json.Key("marksDataErrors").Bool(image.MarksDataErrors);
    json.Key("badSectors").BeginArray();
    for (const BadSector& bad : image.FilledSectors) {
        json.BeginObject();
        json.Key("cylinder").Number(bad.Where.Cylinder);
        json.Key("head").Number(bad.Where.Head);
        json.Key("sector").Number(bad.Where.Sector);
        // Any trouble other than DataError is reported as missing.
        json.Key("trouble").String(bad.Trouble == BadSector::DataError ? "data error" : "missing");
        json.EndObject();
    }
    json.EndArray();
    json.Key("filesystem");
    WriteFatSummary(json, SummarizeFat(image.Bytes));
    // An empty list marks success; the failure form holds exactly one problem.
    json.Key("problems").BeginArray().EndArray();
    json.EndObject();
    std::fputs(json.Text().c_str(), stdout);
}

// Unlike SourceName's wording for JSON, these phrases complete the Geometry line of the text
// report.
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

// The error kova info ends with for a file that is neither a self-restoring
// file nor an image it can use.
ToolError NeitherError(const std::string& name, const ToolError& error) {
    // The pointer form of dynamic_cast gives null for any other ToolError, which then falls
    // through to the general message. An empty file reads "... no diskette image: it is empty";
    // other bytes get "of a known geometry" before the reason.
    if (const auto* none = dynamic_cast<const NotADiskImage*>(&error))
        return ToolError(ExitInput, name +
                                        " is no self-restoring file, no archive and no diskette "
                                        "image" +
                                        (none->Empty() ? ": " : " of a known geometry: ") +
                                        none->Reason());
    return ToolError(ExitInput, name +
                                    " is not a kova self-restoring file, nor a diskette image "
                                    "kova can use: " +
                                    error.what());
}

}  // namespace

int ShowDiskImageInfo(const std::string& path, bool asJson) {
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadWholeFile(path, LargestImageBytes, "any diskette this tool knows");
    } catch (const ToolError& error) {
        // In text mode the original error goes on to the caller unchanged. In JSON mode the
        // document carries its message and the error's code is returned instead of thrown.
        if (!asJson) throw;
        // No bytes were read, so the size has to be asked for separately.
        PrintJson(path, SizeAtPath(path), nullptr, error.what());
        return error.Code();
    }
    return ShowDiskImageInfo(std::move(bytes), path, asJson);
}

int ShowDiskImageInfo(std::vector<uint8_t> bytes, const std::string& path, bool asJson) {
    // Used in messages and the text report; the JSON document keeps the path as given, "-"
    // included.
    const std::string name = path == "-" ? "standard input" : path;
    // Taken before the bytes are moved away below.
    const uint64_t fileSize = bytes.size();
    DiskImageOptions options;
    options.AllowBadSectors = true;  // listed here, not refused
    DiskImage image;
    try {
        image = DiskImageFromBytes(std::move(bytes), name, options);
    } catch (const ToolError& error) {
        // Errors with another exit code keep their own message. NeitherError must get the caught
        // reference itself: a copy into a plain ToolError would lose the NotADiskImage part it
        // looks for.
        const ToolError problem = error.Code() == ExitInput ? NeitherError(name, error) : error;
        if (!asJson) throw problem;
        PrintJson(path, fileSize, nullptr, problem.what());
        return problem.Code();
    }
    // Returns before the first printf, so that standard output holds nothing but the document.
    if (asJson) {
        PrintJson(path, fileSize, &image, "");
        return ExitOk;
    }
    const auto& f = image.Geometry.Fields;
    std::printf("File:              %s, %llu bytes\n", name.c_str(),
                static_cast<unsigned long long>(fileSize));
    std::printf(
        "Format:            %s%s (not a self-restoring file: kova build makes one "
        "from it)\n",
        image.Format.c_str(), image.IsArchive ? " archive" : " diskette image");
    std::printf("Diskette:          %s, %s, %s, %s of %u bytes\n", DisketteKindName(f).c_str(),
                Counted(f.Cylinders, "cylinder", "cylinders").c_str(),
                Counted(f.Bpb.heads, "head", "heads").c_str(),
                Counted(f.Bpb.sectorsPerTrack, "sector", "sectors").c_str(), f.Bpb.bytesPerSector);
    std::printf("Geometry:          %s\n", SourceText(image.Geometry.Source));
    std::printf("Image size:        %zu bytes (%s)\n", image.Bytes.size(),
                Counted(f.Bpb.totalSectors, "sector", "sectors").c_str());
    // The order decides the wording. Raw images are set apart first, then bad sectors found are
    // listed, and last MarksDataErrors tells whether "none" also covers unreadable sectors or just
    // missing ones.
    if (!image.IsArchive) {
        std::printf("Bad sectors:       a raw image has no marks for them\n");
    } else if (!image.FilledSectors.empty()) {
        // The text names at most 32 sectors and sums up the rest: with 40 bad ones it ends in "and
        // 8 more". The JSON document lists them all.
        std::printf("Bad sectors:       %zu marked unreadable or missing: %s\n",
                    image.FilledSectors.size(), BadSectorList(image.FilledSectors, 32).c_str());
    } else if (image.MarksDataErrors) {
        std::printf("Bad sectors:       none (the format marks unreadable and missing sectors)\n");
    } else {
        std::printf(
            "Bad sectors:       none missing (the format keeps no mark of unreadable "
            "sectors)\n");
    }
    // The line is left out when no file system is recognised. The summary is drawn from the
    // image's own bytes, so it passes through TerminalSafe before it is printed.
    if (const auto filesystem = SummarizeFat(image.Bytes))
        std::printf("Filesystem:        %s\n", TerminalSafe(FatSummaryText(*filesystem)).c_str());
    // Bad sectors do not change the exit code; they are part of the report.
    return ExitOk;
}

}  // namespace tools
