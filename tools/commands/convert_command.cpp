// kova convert IN OUT: a diskette image from any source kova reads, written
// in any format of the one table (tools/images/image_formats.h).
#include <cstdio>

#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/commands/diskette_source.h"
#include "tools/commands/image_output.h"
#include "tools/commands/password_option.h"
#include "tools/images/archive_writer.h"
#include "tools/images/disk_image.h"
#include "tools/images/geometry.h"
#include "tools/images/image_formats.h"
#include "tools/output/file_io.h"
#include "tools/output/tool_error.h"
#include "tools/output/wording.h"

namespace tools {

const char* const ConvertHelp =
    "Usage: kova convert IN OUT [--format F] [--allow-bad-sectors] [--geometry CxHxS[xB]]\n"
    "                    [--password PW | --password-file F] [-q]\n"
    "Writes the diskette image IN holds to OUT in another format. IN is a\n"
    "self-restoring file (its image, checked against its checksum) or any diskette\n"
    "image kova reads: raw, ImageDisk, TeleDisk, CopyQM, APRIDISK, CFI, LDBS, CPCEMU\n"
    "DSK, QRST... (known by its content). OUT's format is --format F, else the one\n"
    "its suffix names (kova convert --formats lists them). On any failure OUT is not\n"
    "created (an existing one is left as it was). IN - reads standard input; OUT -\n"
    "writes standard output (not a terminal; give --format).\n"
    "\n"
    "Sectors IN holds no good data for are marked so in OUT where its format can\n"
    "mark them (ImageDisk); any other format refuses them unless --allow-bad-sectors.\n"
    "\n"
    "  --format F             the format of OUT, by name or suffix: raw, imd, dsk,\n"
    "                         edsk, teledisk, copyqm, ldbs, cfi, apridisk, qrst\n"
    "  --formats              list the formats with their suffixes, and stop\n"
    "  --geometry CxHxS[xB]   the geometry of a raw IN, instead of its boot sector\n"
    "  --allow-bad-sectors    write the sectors IN marks as unreadable or missing\n"
    "                         filled with \"BAD SECTOR\" where OUT cannot mark them\n"
    "  --password PW          the password of a protected self-restoring file\n"
    "  --password-file FILE   the password is the first line of FILE (- for stdin);\n"
    "                         without either, it is asked on the terminal\n"
    "  -q, --quiet            print nothing on success\n";

namespace {

const std::string ConvertName = "kova convert";

struct ConvertRequest {
    std::string In, Out;
    // Points to a format the request does not own. RequestFrom sets it, and the functions below
    // dereference it without a test.
    const ImageFormat* Format = nullptr;
    bool AllowBadSectors = false;
    bool Quiet = false;
};

ConvertRequest RequestFrom(const ParsedOptions& options) {
    if (options.Operands().size() != 2)
        throw ToolError(ExitUsage, "give IN and OUT (see kova convert --help)");
    ConvertRequest request;
    request.In = options.Operands()[0];
    request.Out = options.Operands()[1];
    // The function returns a reference, so Format is not null from here on. Choosing before IN is
    // read means that an unknown format is reported without loading the image first.
    request.Format = &ChooseImageFormat(options.Value("format"), request.Out, nullptr, ConvertName);
    request.AllowBadSectors = options.Flag("allow-bad-sectors");
    request.Quiet = options.Flag("quiet");
    return request;
}

// Refuses what OUT's format cannot hold: the geometry, or bad sectors it
// cannot mark unless they may go filled (with the warning kova write gives).
void CheckFormatHolds(const ConvertRequest& request, const DisketteSource& source) {
    const ImageFormat& format = *request.Format;
    // Tested before the bad sectors because no option lifts this refusal, while
    // --allow-bad-sectors can lift the next one.
    if (const auto why = WhyFormatCannotHold(format, GeometryOf(source)))
        throw ToolError(ExitInput, request.In + " cannot go into " + request.Out + ": " + *why);
    // Nothing to warn about when no sector was filled or when the format can mark them; in the
    // second case Report states how many were marked.
    if (source.FilledSectors.empty() || format.MarksBadSectors) return;
    const std::string count = Counted(source.FilledSectors.size(), "sector", "sectors");
    if (!request.AllowBadSectors)
        throw ToolError(ExitInput, request.In + ": the " + source.Format +
                                       " archive holds no good data for " + count + ": " +
                                       BadSectorList(source.FilledSectors, 32) + "; " +
                                       WithArticle(std::string(format.Title)) +
                                       " file cannot mark them, --allow-bad-sectors fills them "
                                       "with \"BAD SECTOR\"");
    // Printed even with --quiet, since the output itself has no mark that tells these sectors from
    // good ones.
    std::fprintf(stderr,
                 "kova: warning: %s written filled with \"BAD SECTOR\" (the archive holds no good "
                 "data for them): %s\n",
                 count.c_str(), BadSectorList(source.FilledSectors).c_str());
}

void WriteOutput(const ConvertRequest& request, const DisketteSource& source) {
    // The identity of IN goes along so that OUT can be told apart from the file it is made from.
    OutputFile out(request.Out, {.Inputs = InputIdentities({request.In})});
    // A raw image is the sector bytes as they stand, so filled sectors go out with their fill
    // text.
    if (request.Format->IsRaw()) {
        out.Write(source.Bytes.data(), source.Bytes.size());
    } else {
        // The list of filled sectors is passed beside the bytes because a format that marks bad
        // sectors needs to know which they are; the fill text in the bytes is ordinary data.
        const std::vector<uint8_t> file = MakeArchiveFile(source.Bytes, GeometryOf(source),
                                                          *request.Format, source.FilledSectors);
        out.Write(file.data(), file.size());
    }
    // Reached only when nothing above threw, which is how a failed conversion leaves an existing
    // OUT as it was.
    out.Commit();
}

void Report(const ConvertRequest& request, const DisketteSource& source) {
    // With "-" as OUT the file goes to standard output, and this line would be mixed into it.
    if (request.Quiet || request.Out == "-") return;
    const media::Geometry g = GeometryOf(source);
    std::string marked;
    // Filled sectors that the format cannot mark are left out here, as CheckFormatHolds has
    // already warned of them.
    if (!source.FilledSectors.empty() && request.Format->MarksBadSectors)
        marked = ", " + Counted(source.FilledSectors.size(), "sector", "sectors") + " marked bad";
    std::printf("kova: wrote %s (%s, %u cylinders, %u heads, %u sectors of %u bytes%s)\n",
                request.Out.c_str(), std::string(request.Format->Title).c_str(), g.cylinders,
                g.heads, g.sectorsPerTrack, g.bytesPerSector, marked.c_str());
}

// Any file kova reads; the bad sectors of an archive are filled here and the
// output format decides (CheckFormatHolds) whether it may carry them.
DisketteSource ReadConvertSource(const std::string& in, const ParsedOptions& options) {
    // The password file may be "-" as well as IN, so this comes before either is read.
    RefuseStandardInputTwice(options, in);
    SourceSettings settings;
    // Not taken from the command line, because an output format that marks bad sectors accepts
    // them without the option.
    settings.AllowBadSectors = true;
    if (const auto text = options.Value("geometry")) {
        settings.Geometry = ParseGeometry(*text);
        // An unset geometry would otherwise pass for no --geometry at all, and the user's mistake
        // would go unnoticed.
        if (!settings.Geometry)
            throw ToolError(ExitUsage, "--geometry wants CxHxS or CxHxSxB, not '" + *text + "'");
    }
    // A callback and not a value, so the password is fetched only if the loader calls for it and
    // an unprotected IN need not lead to a prompt. It holds options by reference, which is sound
    // here because settings ends with this function.
    settings.Password = [&options] { return PasswordFromOptions(options); };
    return LoadDisketteFile(in, settings);
}

}  // namespace

int RunConvert(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"password", "password-file", "format", "geometry"};
    rules.Flags = {"quiet", "help", "allow-bad-sectors", "formats"};
    rules.Short = {{'q', "quiet"}, {'h', "help"}};
    const ParsedOptions options = ParseOptions(ConvertName, args, rules);
    // Both --help and --formats are answered before RequestFrom counts the operands, so neither
    // needs IN and OUT.
    if (options.Flag("help")) {
        std::fputs(ConvertHelp, stdout);
        return ExitOk;
    }
    if (options.Flag("formats")) {
        std::fputs(ImageFormatTable().c_str(), stdout);
        return ExitOk;
    }
    const ConvertRequest request = RequestFrom(options);
    const DisketteSource source = ReadConvertSource(request.In, options);
    // Has to stand between loading and writing: it needs the geometry and bad sectors of the
    // loaded source, and its refusal must come before WriteOutput opens OUT.
    CheckFormatHolds(request, source);
    WriteOutput(request, source);
    Report(request, source);
    return ExitOk;
}

}  // namespace tools
