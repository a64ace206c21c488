// kova read DRIVE -o IMAGE: a diskette into a raw image, unreadable sectors
// filled and listed, like a first rescue pass.
#include <cstdio>
#include <memory>

#include "platform/media/drive.h"
#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/drives/diskette_reader.h"
#include "tools/drives/drive_target.h"
#include "tools/drives/interrupt_flag.h"
#include "tools/drives/progress_line.h"
#include "tools/images/geometry.h"
#include "tools/output/file_io.h"
#include "tools/output/tool_error.h"
#include "tools/output/wording.h"

namespace tools {

const char* const ReadHelp =
    "Usage: kova read DRIVE -o IMAGE [--geometry CxHxS[xB]] [--map FILE] [-q]\n"
    "Reads the diskette in DRIVE into the raw image IMAGE (- for standard output).\n"
    "The format comes from the drive and the diskette's boot sector. A track that\n"
    "cannot be read is tried again, then read sector by sector; sectors that stay\n"
    "unreadable are filled with the text \"-- UNREADABLE --\" and listed at the end.\n"
    "IMAGE appears only when the whole diskette has been gone through.\n"
    "\n"
    "  -o, --output IMAGE     the image to write\n"
    "  --geometry CxHxS[xB]   read the diskette as this format\n"
    "  --map FILE             also list the unreadable sectors in FILE\n"
    "  -q, --quiet            no progress and no summary\n"
    "\n"
    "Exit codes: 0 every sector read, 6 the drive cannot be used or the diskette has\n"
    "no readable format, 7 some sectors were unreadable (IMAGE is written), 130\n"
    "interrupted (IMAGE is not written); 1, 5 as for the other commands.\n";

namespace {

std::string MapText(const std::string& drive, const ReadOutcome& r) {
    const media::Geometry& g = r.Geometry;
    char line[128];
    std::snprintf(line, sizeof line, "# kova read map of %s, %ux%ux%ux%u: %s\n", drive.c_str(),
                  g.cylinders, g.heads, g.sectorsPerTrack, g.bytesPerSector,
                  Counted(r.Unreadable.size(), "unreadable sector", "unreadable sectors").c_str());
    std::string text = line;
    text += "# cylinder head sector offset\n";
    for (const SectorAddress& s : r.Unreadable) {
        const uint64_t offset =
            ((uint64_t{s.Cylinder} * g.heads + s.Head) * g.sectorsPerTrack + s.Sector - 1) *
            g.bytesPerSector;
        std::snprintf(line, sizeof line, "%u %u %u 0x%llx\n", s.Cylinder, s.Head, s.Sector,
                      static_cast<unsigned long long>(offset));
        text += line;
    }
    return text;
}

}  // namespace

int RunRead(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"output", "geometry", "map"};
    rules.Flags = {"quiet", "help"};
    rules.Short = {{'o', "output"}, {'q', "quiet"}, {'h', "help"}};
    const ParsedOptions options = ParseOptions("kova read", args, rules);
    if (options.Flag("help")) {
        std::fputs(ReadHelp, stdout);
        return ExitOk;
    }
    const auto outPath = options.Value("output");
    if (options.Operands().size() != 1 || !outPath)
        throw ToolError(ExitUsage, "give DRIVE and -o IMAGE (see kova read --help)");
    ReadSettings settings;
    if (const auto text = options.Value("geometry")) {
        const auto g = ParseGeometry(*text);
        if (!g)
            throw ToolError(ExitUsage, "--geometry wants CxHxS or CxHxSxB, not '" + *text + "'");
        settings.Geometry = *g;
    }
    const bool quiet = options.Flag("quiet");
    const DriveTarget target = OpenDriveTarget(options.Operands()[0]);
    RequireDisketteDrive(target);

    OutputFile out(*outPath);
    std::unique_ptr<OutputFile> map;
    if (const auto mapPath = options.Value("map")) map = std::make_unique<OutputFile>(*mapPath);
    ProgressLine line("reading");
    InterruptFlag interrupt;
    const ReadOutcome r = ReadDiskette(
        *target.Drive, settings,
        [&](std::span<const uint8_t> track) { out.Write(track.data(), track.size()); },
        [&](const ReadProgress& p) {
            if (!quiet) line.Show(p.TracksDone, p.Tracks, p.Retries, "");
        },
        interrupt.Flag());
    line.Finish();

    if (r.Interrupted) {
        std::fprintf(stderr, "kova: interrupted at cylinder %u head %u: %s not written\n",
                     r.StoppedAt.Cylinder, r.StoppedAt.Head, outPath->c_str());
        return ExitInterrupted;
    }
    if (r.Stop) {
        if (r.Progress.TracksDone == 0 && r.StoppedAt.Code == 0) {
            std::string why = DriveStopText(*target.Drive, r.Stop);
            if (r.Stop == media::code::kGeneralFailure || r.Stop == media::code::kSectorNotFound)
                why = "the diskette has no format that can be read (give --geometry)";
            std::fprintf(stderr, "kova: %s: %s\n", target.Describe.c_str(), why.c_str());
        } else {
            std::fprintf(stderr, "kova: %s: stopped at cylinder %u head %u: %s; %s not written\n",
                         target.Describe.c_str(), r.StoppedAt.Cylinder, r.StoppedAt.Head,
                         DriveStopText(*target.Drive, r.Stop).c_str(), outPath->c_str());
        }
        return ExitDrive;
    }
    out.Commit();
    if (map) {
        const std::string text = MapText(target.Name, r);
        map->Write(text.data(), text.size());
        map->Commit();
    }
    for (const SectorAddress& s : r.Unreadable)
        std::fprintf(stderr, "kova: %s: unreadable: cylinder %u head %u sector %u: %s\n",
                     target.Describe.c_str(), s.Cylinder, s.Head, s.Sector,
                     DriveCodeText(s.Code).c_str());
    const media::Geometry& g = r.Geometry;
    if (!quiet)
        std::fprintf(
            stderr,
            "kova: read %s into %s: %ux%ux%u, %u bytes a sector (format from %s), %s, "
            "%s, %s, checksum 0x%04X\n",
            target.Describe.c_str(), outPath->c_str(), g.cylinders, g.heads, g.sectorsPerTrack,
            g.bytesPerSector, r.FormatSource.c_str(),
            Counted(r.Progress.Tracks, "track", "tracks").c_str(),
            Counted(r.Progress.Retries, "retry", "retries").c_str(),
            Counted(r.Unreadable.size(), "unreadable sector", "unreadable sectors").c_str(),
            r.Checksum);
    return r.Unreadable.empty() ? ExitOk : ExitTracks;
}

}  // namespace tools
