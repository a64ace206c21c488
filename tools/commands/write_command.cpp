// kova write SOURCE DRIVE: a diskette image (raw or an archive such as
// ImageDisk or TeleDisk) or the image of a self-restoring file, written onto a
// real or virtual diskette with the restorers' care.
#include "tools/commands/write_command.h"

#include <cstdio>
#include <optional>

#include "image/stub_slot.h"
#include "platform/media/drive.h"
#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/commands/diskette_source.h"
#include "tools/commands/password_option.h"
#include "tools/drives/drive_target.h"
#include "tools/drives/interrupt_flag.h"
#include "tools/drives/progress_line.h"
#include "tools/images/disk_image.h"
#include "tools/images/geometry.h"
#include "tools/output/file_io.h"
#include "tools/output/memory_file.h"
#include "tools/output/tool_error.h"
#include "tools/output/wording.h"
#include "tools/selfrestoring/image_reader.h"

namespace tools {

const char* const WriteHelp =
    "Usage: kova write SOURCE DRIVE [--format] [--no-verify] [--geometry CxHxS[xB]]\n"
    "                  [--allow-bad-sectors] [--password PW | --password-file F] [-q]\n"
    "Writes a diskette image onto a diskette as the restorers do: the drive is checked,\n"
    "tracks are formatted where the diskette's format does not fit the image or a track\n"
    "fails, every track is written, read back and compared, with three passes a track.\n"
    "SOURCE is a self-restoring file (its image is written), or any diskette image\n"
    "kova build takes: raw, ImageDisk, TeleDisk, CopyQM, APRIDISK, CFI, LDBS (known by\n"
    "its content). DRIVE is a letter (a:) under the KOVA_DRIVE_* rules, or a device\n"
    "path such as /dev/fd0.\n"
    "\n"
    "  --format               format every track\n"
    "  --no-verify            do not read the tracks back (at your own risk)\n"
    "  --geometry CxHxS[xB]   the geometry of a raw image, instead of its boot sector\n"
    "  --allow-bad-sectors    write the sectors an archive marks as unreadable or\n"
    "                         missing filled with \"BAD SECTOR\" instead of refusing it\n"
    "  --password PW          the password of a protected self-restoring file\n"
    "  --password-file FILE   the password is the first line of FILE (- for stdin);\n"
    "                         without either, it is asked on the terminal\n"
    "  -q, --quiet            no progress and no summary\n"
    "\n"
    "Exit codes: 0 written and verified, 6 the drive cannot be used, 7 a track was\n"
    "given up, 130 interrupted; 1 to 4 as for the other commands.\n";

namespace {

// Numbers are printed as stored, from 0, so the first track reads "cylinder 0 head 0".
std::string TrackName(const TrackAddress& t) {
    return "cylinder " + std::to_string(t.Cylinder) + " head " + std::to_string(t.Head);
}

// Guards the writer against an image shorter or longer than its geometry says. For 80 cylinders, 2
// heads, 18 sectors and 512 bytes the image must hold exactly 1474560 bytes. A geometry of 0 bytes
// is refused on its own, since an empty image would otherwise match it.
void RequireImageOfItsGeometry(const WriteRequest& request) {
    const uint64_t expected = GeometryOf(request.Fields).TotalBytes();
    if (expected == 0 || expected != request.Image.size())
        throw ToolError(ExitInput, request.SourceName + ": the image holds " +
                                       std::to_string(request.Image.size()) +
                                       " bytes, its geometry " + std::to_string(expected));
}

// What stopped the write: the drive before the first track, or a track.
int ReportStop(const DriveTarget& target, const WriteOutcome& outcome) {
    // A StoppedAt of cylinder 0, head 0 alone is ambiguous, as it is also the first track's
    // address. The code settles it: sector not found, read fault and general failure are taken as
    // trouble on that track, so kReadFault with no track done prints "stopped at cylinder 0 head
    // 0", while another code there is reported as the drive's own.
    const bool beforeFirstTrack =
        outcome.Progress.TracksDone == 0 && outcome.StoppedAt.Cylinder == 0 &&
        outcome.StoppedAt.Head == 0 && outcome.Stop != media::code::kSectorNotFound &&
        outcome.Stop != media::code::kReadFault && outcome.Stop != media::code::kGeneralFailure;
    if (beforeFirstTrack)
        std::fprintf(stderr, "kova: %s: %s\n", target.Describe.c_str(),
                     DriveStopText(*target.Drive, outcome.Stop).c_str());
    else
        std::fprintf(stderr, "kova: %s: stopped at %s: %s\n", target.Describe.c_str(),
                     TrackName(outcome.StoppedAt).c_str(),
                     DriveStopText(*target.Drive, outcome.Stop).c_str());
    return ExitDrive;
}

// The outcome on standard error (and the summary on standard output); the
// exit code it ends with.
int ReportWrite(const WriteRequest& request, const DriveTarget& target,
                const WriteOutcome& outcome) {
    // The first check that applies sets the exit code: an interrupted run ends with
    // ExitInterrupted even if tracks were given up before, and a stopped one does not list them.
    // Messages on standard error ignore Quiet.
    if (outcome.Interrupted) {
        std::fprintf(stderr, "kova: interrupted before %s: the diskette in %s is incomplete\n",
                     TrackName(outcome.StoppedAt).c_str(), target.Describe.c_str());
        return ExitInterrupted;
    }
    if (outcome.Stop) return ReportStop(target, outcome);
    for (const TrackAddress& t : outcome.GivenUp)
        std::fprintf(stderr, "kova: %s: %s given up after three passes: %s\n",
                     target.Describe.c_str(), TrackName(t).c_str(), DriveCodeText(t.Code).c_str());
    // Reached after the loop has named each track, so this line is the total, such as 2 of 160
    // tracks.
    if (!outcome.GivenUp.empty()) {
        std::fprintf(stderr, "kova: %s: %zu of %u tracks could not be written\n",
                     target.Describe.c_str(), outcome.GivenUp.size(), outcome.Progress.Tracks);
        return ExitTracks;
    }
    // Compared only when the source stores a checksum and no track was given up; with a track
    // missing, the exit code is already settled. It is the last test before success is reported.
    if (request.StoredChecksum && *request.StoredChecksum != outcome.Checksum) {
        std::fprintf(stderr,
                     "kova: %s: the diskette's checksum 0x%04X differs from the stored 0x%04X\n",
                     target.Describe.c_str(), outcome.Checksum, *request.StoredChecksum);
        return ExitTracks;
    }
    if (!request.Quiet)
        std::printf("kova: wrote %s to %s: %s%s, %s, checksum 0x%04X%s\n",
                    request.SourceName.c_str(), target.Describe.c_str(),
                    Counted(outcome.Progress.Tracks, "track", "tracks").c_str(),
                    outcome.Formatted ? " (formatted)" : "",
                    Counted(outcome.Progress.Retries, "retry", "retries").c_str(), outcome.Checksum,
                    request.Settings.Verify ? ", verified" : ", not verified");
    return ExitOk;
}

// Fills only what the command line itself says. Image, Fields and StoredChecksum stay empty until
// RunWrite has loaded the source, so the result is not ready for WriteImageToDrive yet.
WriteRequest WriteRequestFrom(const ParsedOptions& options) {
    if (options.Operands().size() != 2)
        throw ToolError(ExitUsage, "give SOURCE and DRIVE (see kova write --help)");
    WriteRequest request;
    request.SourceName = options.Operands()[0];
    request.Drive = options.Operands()[1];
    request.Settings.FormatAll = options.Flag("format");
    request.Settings.Verify = !options.Flag("no-verify");
    request.Quiet = options.Flag("quiet");
    return request;
}

// No value means the option was not given; text that does not parse throws, so a mistyped geometry
// is not silently treated as absent.
std::optional<media::Geometry> GeometryOption(const ParsedOptions& options) {
    const auto text = options.Value("geometry");
    if (!text) return std::nullopt;
    const std::optional<media::Geometry> geometry = ParseGeometry(*text);
    if (!geometry)
        throw ToolError(ExitUsage, "--geometry wants CxHxS or CxHxSxB, not '" + *text + "'");
    return geometry;
}

}  // namespace

// The size check comes first, so a mismatched image throws before the drive is opened. Next the
// target is opened and checked to be a diskette drive, and only then does writing begin.
int WriteImageToDrive(const WriteRequest& request) {
    RequireImageOfItsGeometry(request);
    const DriveTarget target = OpenDriveTarget(request.Drive);
    RequireDisketteDrive(target);

    ProgressLine line("writing");
    InterruptFlag interrupt;
    // Captures by reference; line and request both outlive the WriteDiskette call that uses it.
    // With Quiet the line is never shown.
    const WriteProgressFn progress = [&](const WriteProgress& p) {
        if (!request.Quiet)
            line.Show(p.TracksDone, p.Tracks, p.Retries, p.Formatting ? "formatting" : "");
    };
    const WriteOutcome outcome = WriteDiskette(*target.Drive, request.Image, request.Fields,
                                               request.Settings, progress, interrupt.Flag());
    // Ends the progress line before the report prints its own lines.
    line.Finish();
    return ReportWrite(request, target, outcome);
}

int RunWrite(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"password", "password-file", "geometry"};
    rules.Flags = {"format", "no-verify", "quiet", "help", "allow-bad-sectors"};
    rules.Short = {{'q', "quiet"}, {'h', "help"}};
    const ParsedOptions options = ParseOptions("kova write", args, rules);
    // Answered before the operands are counted, so help works without SOURCE and DRIVE.
    if (options.Flag("help")) {
        std::fputs(WriteHelp, stdout);
        return ExitOk;
    }
    WriteRequest request = WriteRequestFrom(options);

    SourceSettings settings;
    settings.Geometry = GeometryOption(options);
    settings.AllowBadSectors = options.Flag("allow-bad-sectors");
    // Passed as a function, so no password is fetched at this point; options is declared before
    // settings and therefore outlives the reference held here.
    settings.Password = [&options] { return PasswordFromOptions(options); };
    DisketteSource source = LoadDisketteFile(request.SourceName, settings);
    // Printed before the drive is opened and regardless of --quiet: these sectors will hold filler
    // on the diskette. A single one is worded "1 sector".
    if (!source.FilledSectors.empty())
        std::fprintf(stderr,
                     "kova: warning: %zu sector%s written filled with \"BAD SECTOR\" (the "
                     "archive holds no good data for them): %s\n",
                     source.FilledSectors.size(), source.FilledSectors.size() == 1 ? "" : "s",
                     BadSectorList(source.FilledSectors).c_str());
    request.Fields = source.Fields;
    request.StoredChecksum = source.StoredChecksum;
    // Moved, not copied, so the image is held once; source.Bytes must not be used after this.
    request.Image = std::move(source.Bytes);
    return WriteImageToDrive(request);
}

}  // namespace tools
