// kova read DRIVE -o IMAGE: a diskette into a raw image, unreadable sectors
// filled and listed; with --map, a rescue that keeps a GNU ddrescue mapfile
// and goes on from it.
#include <time.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "image/checksum.h"
#include "platform/media/drive.h"
#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/drives/diskette_reader.h"
#include "tools/drives/drive_target.h"
#include "tools/drives/interrupt_flag.h"
#include "tools/drives/progress_line.h"
#include "tools/drives/rescue_files.h"
#include "tools/images/geometry.h"
#include "tools/output/file_io.h"
#include "tools/output/tool_error.h"
#include "tools/output/wording.h"

namespace tools {

const char* const ReadHelp =
    "Usage: kova read DRIVE -o IMAGE [--map FILE] [--retries N] [--cylinders A-B]\n"
    "                 [--heads H] [--geometry CxHxS[xB]] [--keep-going] [-q]\n"
    "Reads the diskette in DRIVE into the raw image IMAGE (- for standard output).\n"
    "The format comes from the drive and the diskette's boot sector. A track that\n"
    "cannot be read is tried again, then read sector by sector; sectors that stay\n"
    "unreadable are filled with the text \"-- UNREADABLE --\" and listed at the end.\n"
    "When the first 3 tracks give not one sector, the format is wrong: kova stops\n"
    "and suggests --geometry. Without --map, IMAGE appears only when the whole\n"
    "diskette (or the part asked for) has been gone through.\n"
    "\n"
    "With --map FILE the read is a rescue that can be stopped and resumed: FILE is\n"
    "a GNU ddrescue mapfile (ddrescuelog reads it). IMAGE is written in place track\n"
    "by track and FILE replaced after it, so that FILE always tells truly what\n"
    "IMAGE holds, also after Ctrl-C. Run again with the same IMAGE and FILE: only\n"
    "the sectors not read yet are read (bad ones tried again), the rest is kept.\n"
    "A new rescue (FILE does not exist) needs an IMAGE that does not exist either.\n"
    "\n"
    "  -o, --output IMAGE     the image to write\n"
    "  --map FILE             keep and resume from a ddrescue mapfile\n"
    "  --retries N            tries a failing track N more times, then each of its\n"
    "                         sectors N more times (without it: 3, then 1)\n"
    "  --cylinders A-B        read only cylinders A to B (or one, A)\n"
    "  --heads H              read only head H (0 or 1)\n"
    "  --geometry CxHxS[xB]   read the diskette as this format\n"
    "  --keep-going           read on when the first tracks give nothing\n"
    "  -q, --quiet            no progress and no summary\n"
    "\n"
    "Exit codes: 0 every sector read, 2 the map or IMAGE cannot be used, 6 the\n"
    "drive cannot be used or the diskette has no readable format, 7 some sectors\n"
    "were unreadable (IMAGE is written), 130 interrupted (IMAGE is not written,\n"
    "or with --map kept with its map); 1, 5 as for the other commands.\n";

namespace {

constexpr int LargestRetries = 100;

// ReadRun keeps a reference to this, so it has to outlive the run.
struct ReadRequest {
    std::string Drive;
    std::string ImagePath;
    std::optional<std::string> MapPath;
    ReadSettings Settings;
    bool Quiet = false;
    std::string CommandLine;  // for the map's heading
};

bool ParseNumber(const std::string& text, unsigned long limit, unsigned long& value) {
    // Five digits at most keep std::stoul from overflowing, and the digit test turns away the
    // signs and spaces it would accept. "00042" is read as 42, while "000001" is refused for its
    // length.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    value = std::stoul(text);
    // The value is stored even when it is above the limit, so callers use it only after true.
    return value <= limit;
}

// "10-20" gives 10 to 20, and "5" gives 5 to 5. "5-", "-5" and "1-2-3" are refused, because one
// half is empty or holds something other than digits. The limit of 254 also keeps the casts to
// uint16_t exact.
std::optional<CylinderRange> ParseCylinders(const std::string& text) {
    const std::size_t dash = text.find('-');
    unsigned long first = 0, last = 0;
    // Without a dash, find returns npos and substr takes the whole text.
    if (!ParseNumber(text.substr(0, dash), 254, first)) return std::nullopt;
    last = first;
    if (dash != std::string::npos && !ParseNumber(text.substr(dash + 1), 254, last))
        return std::nullopt;
    if (last < first) return std::nullopt;
    return CylinderRange{static_cast<uint16_t>(first), static_cast<uint16_t>(last)};
}

void ParseRescueOptions(const ParsedOptions& options, ReadSettings& settings) {
    unsigned long n = 0;
    if (const auto text = options.Value("retries")) {
        if (!ParseNumber(*text, LargestRetries, n))
            throw ToolError(ExitUsage, "--retries wants a number from 0 to " +
                                           std::to_string(LargestRetries) + ", not '" + *text +
                                           "'");
        // One number sets both counts. Without the option, the values ReadSettings starts with
        // stay in force.
        settings.TrackRetries = settings.SectorRetries = static_cast<int>(n);
    }
    if (const auto text = options.Value("cylinders")) {
        // Only the form is checked here; Prepare compares the range with the diskette's cylinders
        // once the geometry is known.
        settings.Cylinders = ParseCylinders(*text);
        if (!settings.Cylinders)
            throw ToolError(ExitUsage,
                            "--cylinders wants A-B (A not above B), not '" + *text + "'");
    }
    if (const auto text = options.Value("heads")) {
        if (!ParseNumber(*text, 1, n))
            throw ToolError(ExitUsage, "--heads wants 0 or 1, not '" + *text + "'");
        settings.Head = static_cast<uint16_t>(n);
    }
    settings.KeepGoing = options.Flag("keep-going");
}

// The request of the command line; nothing when --help was asked for.
std::optional<ReadRequest> ParseReadRequest(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"output", "geometry", "map", "retries", "cylinders", "heads"};
    rules.Flags = {"quiet", "help", "keep-going"};
    rules.Short = {{'o', "output"}, {'q', "quiet"}, {'h', "help"}};
    const ParsedOptions options = ParseOptions("kova read", args, rules);
    // Returns before the operands are checked, so --help needs neither DRIVE nor an output;
    // RunRead takes the empty result as the request for help.
    if (options.Flag("help")) return std::nullopt;
    const auto outPath = options.Value("output");
    if (options.Operands().size() != 1 || !outPath)
        throw ToolError(ExitUsage, "give DRIVE and -o IMAGE (see kova read --help)");
    ReadRequest request;
    request.Drive = options.Operands()[0];
    request.ImagePath = *outPath;
    request.MapPath = options.Value("map");
    request.Quiet = options.Flag("quiet");
    request.CommandLine = "kova read";
    // Joined with single spaces and no quoting: the arguments a:, -o and x.img give "kova read a:
    // -o x.img".
    for (const std::string& arg : args) request.CommandLine += " " + arg;
    if (const auto text = options.Value("geometry")) {
        const auto g = ParseGeometry(*text);
        if (!g)
            throw ToolError(ExitUsage, "--geometry wants CxHxS or CxHxSxB, not '" + *text + "'");
        request.Settings.Geometry = *g;
    }
    ParseRescueOptions(options, request.Settings);
    return request;
}

std::string LocalTimeText() {
    const time_t now = time(nullptr);
    struct tm local {};
    char text[32] = "";
    // If the local time cannot be had, the text stays empty and the run goes on.
    if (localtime_r(&now, &local)) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Writes the form that --geometry takes, for example 80x2x18x512, so that a user can copy it from
// a message.
std::string FormatText(const media::Geometry& g) {
    return std::to_string(g.cylinders) + "x" + std::to_string(g.heads) + "x" +
           std::to_string(g.sectorsPerTrack) + "x" + std::to_string(g.bytesPerSector);
}

// Counts the sectors that are neither Finished nor Bad, such as those Prepare marked Untried and
// the run did not reach. Bad ones are left out because they were tried.
uint64_t SectorsLeft(const RescueImage& image) {
    uint64_t left = 0;
    for (const SectorState s : image.Sectors)
        left += s != SectorState::Finished && s != SectorState::Bad;
    return left;
}

// One kova read: its outputs, the image in memory, and the hooks the reader calls.
class ReadRun {
public:
    // Exactly one of files_ and out_ is made: files_ with --map, out_ without. The other methods
    // tell the two modes apart by which pointer is set. StartTime is fixed here, while SaveTrack
    // renews CurrentTime for each map.
    ReadRun(const ReadRequest& request, const DriveTarget& target)
        : request_(request), target_(target) {
        heading_.Creator = std::string("kova version ") + KOVA_VERSION;
        heading_.CommandLine = request.CommandLine;
        heading_.StartTime = LocalTimeText();
        if (request.MapPath)
            files_ = std::make_unique<RescueFiles>(request.ImagePath, *request.MapPath);
        else out_ = std::make_unique<OutputFile>(request.ImagePath);
    }

    ReadOutcome Read() {
        ProgressLine line("reading");
        InterruptFlag interrupt;
        ReadHooks hooks;
        // The hooks capture this object, and the progress hook also captures the local line, so
        // they must not be kept beyond this call. Prepare has to run before the first TrackDone,
        // since SaveTrack works out its offsets from the geometry stored there.
        hooks.Prepare = [this](const media::Geometry& g, RescueImage& image) { Prepare(g, image); };
        hooks.TrackDone = [this](uint16_t c, uint16_t h, const RescueImage& image) {
            SaveTrack(c, h, image);
        };
        hooks.Progress = [&](const ReadProgress& p) {
            if (!request_.Quiet) line.Show(p.TracksDone, p.Tracks, p.Retries, "");
        };
        // image_ is handed over to be filled and stays in the object, where Finish and Report use
        // it after the reader has returned.
        const ReadOutcome outcome =
            ReadDiskette(*target_.Drive, request_.Settings, image_, hooks, interrupt.Flag());
        // Ends the progress display before Finish prints its messages to stderr.
        line.Finish();
        return outcome;
    }

    // Writes IMAGE (without a map) and tells how the read went; the exit code.
    int Finish(const ReadOutcome& r) {
        // The outcomes are tested in order: interrupted, wrong format, drive stop, then a
        // completed pass. Each of the first three returns before Commit, so without a map a
        // broken-off read does not deliver an image.
        if (r.Interrupted) {
            std::fprintf(stderr, "kova: interrupted at cylinder %u head %u: %s\n",
                         r.StoppedAt.Cylinder, r.StoppedAt.Head, WhatIsLeft().c_str());
            return ExitInterrupted;
        }
        if (r.WrongFormat) {
            // A new rescue that found nothing leaves nothing behind.
            if (files_ && r.SectorsRead == 0) files_->RemoveMade();
            std::fprintf(stderr,
                         "kova: %s: the first %u tracks gave not one readable sector: the "
                         "diskette is not in the format %s (give --geometry, or --keep-going "
                         "to read on); %s\n",
                         target_.Describe.c_str(), DeadTracksForWrongFormat,
                         FormatText(r.Geometry).c_str(), WhatIsLeft().c_str());
            return ExitDrive;
        }
        if (r.Stop) return ReportStop(r);
        // Only a read without a map writes its image here; with one, SaveTrack has already handed
        // over each track. Commit must follow Write, as it completes the output.
        if (out_) {
            out_->Write(image_.Bytes.data(), image_.Bytes.size());
            out_->Commit();
        }
        Report(r);
        // Unreadable sectors change the exit code only; by now the image has been written.
        return r.Unreadable.empty() ? ExitOk : ExitTracks;
    }

private:
    // Called with the geometry once it is known. It checks the requested range against it, then
    // fills the image with either a blank start or the state of an earlier rescue.
    void Prepare(const media::Geometry& g, RescueImage& image) {
        const ReadSettings& s = request_.Settings;
        // Cylinders count from 0, so a diskette with 80 of them accepts a last cylinder of 79 and
        // refuses 80.
        if (s.Cylinders && s.Cylinders->Last >= g.cylinders)
            throw ToolError(ExitUsage, "--cylinders: the diskette has cylinders 0 to " +
                                           std::to_string(g.cylinders - 1));
        if (s.Head && *s.Head >= g.heads)
            throw ToolError(ExitUsage, "--heads: the diskette has only head 0");
        geometry_ = g;
        // For 80x2x18x512 this is 1,474,560 / 512 = 2,880 sectors, one state for each.
        const uint64_t sectors = g.TotalBytes() / g.bytesPerSector;
        // A plain read and a new rescue both start here, with zeroed bytes and all sectors
        // untried.
        if (!files_ || !files_->Map()) {
            image.Bytes.assign(g.TotalBytes(), 0);
            image.Sectors.assign(sectors, SectorState::Untried);
            return;
        }
        const Mapfile& map = *files_->Map();
        // A map for a diskette of another size would put its states on the wrong sectors. A map of
        // 737,280 bytes is refused for a diskette of 1,474,560, for example.
        if (map.Bytes() != g.TotalBytes())
            throw ToolError(ExitInput, files_->MapPath() + " is the map of a " +
                                           std::to_string(map.Bytes()) +
                                           "-byte image, but the "
                                           "diskette in " +
                                           target_.Describe + " is " + FormatText(g) + " (" +
                                           std::to_string(g.TotalBytes()) + " bytes)");
        std::string why;
        // The map works in bytes, so the sector size is needed to turn it into states. When that
        // fails, why supplies the reason for the message.
        auto states = SectorStatesOf(map, g.bytesPerSector, why);
        if (!states) throw ToolError(ExitInput, files_->MapPath() + ": " + why);
        // Brings back the earlier run's data along with its states, so that sectors marked
        // Finished keep their contents in memory.
        image.Bytes = files_->ImageBytes();
        image.Sectors = std::move(*states);
    }

    void SaveTrack(uint16_t c, uint16_t h, const RescueImage& image) {
        // Without a map nothing is written track by track; Finish writes the whole image at the
        // end.
        if (!files_) return;
        const media::Geometry& g = geometry_;
        // Tracks lie in the image by cylinder, then head. With 2 heads and 9,216 bytes a track,
        // cylinder 2 head 1 starts at (2 * 2 + 1) * 9,216 = 46,080. Widening c first makes the
        // multiplication 64 bits wide.
        const uint64_t offset = (uint64_t{c} * g.heads + h) * g.TrackBytes();
        heading_.CurrentTime = LocalTimeText();
        // The position given to the map is the end of this track, 55,296 in the example above. The
        // text covers all sectors of the image, not just this track's.
        const std::string text =
            MapfileText(image.Sectors, g.bytesPerSector, offset + g.TrackBytes(), heading_);
        // Hands over this track's bytes together with the map that counts them as done, so the two
        // are saved as a pair.
        files_->Save(std::span(image.Bytes).subspan(offset, g.TrackBytes()), offset, g.TotalBytes(),
                     text);
    }

    // What a run that stopped leaves behind.
    std::string WhatIsLeft() const {
        // Without a map, or with one whose files hold nothing yet, there is nothing to resume
        // from, and the message says so.
        if (!files_ || !files_->Holds()) return request_.ImagePath + " not written";
        return request_.ImagePath + " and " + files_->MapPath() +
               " keep what was read (run again with the same map to go on)";
    }

    int ReportStop(const ReadOutcome& r) {
        // No finished track and no code at the stopping place mean that the read ended before a
        // track could be blamed, so the message names no cylinder or head.
        if (r.Progress.TracksDone == 0 && r.StoppedAt.Code == 0) {
            std::string why = DriveStopText(*target_.Drive, r.Stop);
            // At this early point these two codes are reported as a missing format, with the
            // advice to give --geometry, instead of the drive's own text.
            if (r.Stop == media::code::kGeneralFailure || r.Stop == media::code::kSectorNotFound)
                why = "the diskette has no format that can be read (give --geometry)";
            std::fprintf(stderr, "kova: %s: %s\n", target_.Describe.c_str(), why.c_str());
        } else {
            std::fprintf(stderr, "kova: %s: stopped at cylinder %u head %u: %s; %s\n",
                         target_.Describe.c_str(), r.StoppedAt.Cylinder, r.StoppedAt.Head,
                         DriveStopText(*target_.Drive, r.Stop).c_str(), WhatIsLeft().c_str());
        }
        return ExitDrive;
    }

    // The messages go to stderr because IMAGE may be standard output, where they would mix with
    // the image's bytes.
    void Report(const ReadOutcome& r) const {
        for (const SectorAddress& s : r.Unreadable)
            std::fprintf(stderr, "kova: %s: unreadable: cylinder %u head %u sector %u: %s\n",
                         target_.Describe.c_str(), s.Cylinder, s.Head, s.Sector,
                         DriveCodeText(s.Code).c_str());
        // --quiet drops only the summary; the unreadable sectors above are listed regardless.
        if (request_.Quiet) return;
        const media::Geometry& g = r.Geometry;
        const uint64_t left = SectorsLeft(image_);
        // The comma is part of this string, so the summary has no stray separator when nothing is
        // left. With --cylinders or --heads, the sectors outside the chosen part can be counted
        // here.
        const std::string notRead =
            left ? ", " + Counted(left, "sector", "sectors") + " not read yet" : "";
        std::fprintf(
            stderr,
            "kova: read %s into %s: %ux%ux%u, %u bytes a sector (format from %s), %s, "
            "%s, %s%s, checksum 0x%04X\n",
            target_.Describe.c_str(), request_.ImagePath.c_str(), g.cylinders, g.heads,
            g.sectorsPerTrack, g.bytesPerSector, r.FormatSource.c_str(),
            Counted(r.Progress.Tracks, "track", "tracks").c_str(),
            Counted(r.Progress.Retries, "retry", "retries").c_str(),
            Counted(r.Unreadable.size(), "unreadable sector", "unreadable sectors").c_str(),
            notRead.c_str(), image::ChecksumOf(image_.Bytes.data(), image_.Bytes.size()));
    }

    // Both references point to objects of the caller, so RunRead declares the request and the
    // target before the run.
    const ReadRequest& request_;
    const DriveTarget& target_;
    MapHeading heading_;
    std::unique_ptr<RescueFiles> files_;
    std::unique_ptr<OutputFile> out_;
    // Set by Prepare and needed by SaveTrack, which is given only a cylinder and a head.
    media::Geometry geometry_;
    RescueImage image_;
};

}  // namespace

int RunRead(const std::vector<std::string>& args) {
    const std::optional<ReadRequest> request = ParseReadRequest(args);
    if (!request) {
        std::fputs(ReadHelp, stdout);
        return ExitOk;
    }
    // The drive is opened and checked before ReadRun is built, so a refused drive ends the command
    // before the output objects are made.
    const DriveTarget target = OpenDriveTarget(request->Drive);
    RequireDisketteDrive(target);
    ReadRun run(*request, target);
    // Read finishes completely before Finish is entered, since its result is the argument.
    return run.Finish(run.Read());
}

}  // namespace tools
