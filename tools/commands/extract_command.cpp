// kova extract: the restored sector data of a self-restoring file, as a raw
// diskette image or an archive of any format kova writes, through the same
// core path the restorers take.
#include <cstdio>

#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/commands/image_output.h"
#include "tools/commands/password_option.h"
#include "tools/images/archive_writer.h"
#include "tools/images/geometry.h"
#include "tools/images/image_formats.h"
#include "tools/output/file_io.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/image_reader.h"

namespace tools {

const char* const ExtractHelp =
    "Usage: kova extract FILE OUT.img [--password PW | --password-file F] [--format F]\n"
    "Writes the diskette image that the self-restoring FILE carries to OUT.img,\n"
    "after checking it against the file's checksum. FILE is never run. On any\n"
    "failure OUT.img is not created (an existing one is left as it was).\n"
    "FILE - reads standard input; OUT.img - writes standard output (not a\n"
    "terminal). A drive is written with kova write, never here.\n"
    "\n"
    "  --format F             a raw sector image (the default), or an archive: imd,\n"
    "                         dsk, edsk, teledisk, copyqm, ldbs, cfi, apridisk, qrst\n"
    "                         (by name or suffix, in any case: IMD, td0; kova convert\n"
    "                         --formats lists them)\n"
    "  --password PW          the password of a protected file\n"
    "  --password-file FILE   the password is the first line of FILE (- for stdin);\n"
    "                         without either, it is asked on the terminal\n"
    "  -q, --quiet            print nothing on success\n";

namespace {

// Shared by the option parser and ChooseImageFormat, so both get the same command name.
const std::string ExtractName = "kova extract";

// RequestFrom fills this from the options; Extract adds the password prompt and the sink to Read,
// which is why it takes the request by non-const reference.
struct ExtractRequest {
    ReadRequest Read;
    std::string Out;
    // Without --format the image is raw, whatever OUT's suffix says: a raw
    // image is often named .dsk, the suffix of CPCEMU DSK files.
    const ImageFormat* Format = nullptr;
    bool Quiet = false;
};

ExtractRequest RequestFrom(const ParsedOptions& options) {
    if (options.Operands().size() != 2)
        throw ToolError(ExitUsage, "give FILE and OUT.img (see kova extract --help)");
    ExtractRequest request;
    request.Out = options.Operands()[1];
    // Only the address is kept, so the format returned has to outlive the request.
    request.Format =
        &ChooseImageFormat(options.Value("format"), "", &RawImageFormat(), ExtractName);
    request.Quiet = options.Flag("quiet");
    request.Read.Path = options.Operands()[0];
    // Has to come before the password is fetched: with FILE and the password file both "-",
    // reading the password would use up standard input.
    RefuseStandardInputTwice(options, request.Read.Path);
    request.Read.Password = PasswordFromOptions(options);
    return request;
}

// Returns quietly when the checksums agree; otherwise the exception carries both values.
void CheckChecksum(const ImageReport& report, const std::string& path) {
    if (report.ComputedChecksum == report.StoredChecksum) return;
    // With two four-digit checksums the text is 65 characters and its terminator, which fits;
    // snprintf would cut a longer one and not overrun.
    char text[96];
    std::snprintf(text, sizeof text,
                  ": damaged: checksum differs (stored 0x%04X, restored data 0x%04X)",
                  report.StoredChecksum, report.ComputedChecksum);
    throw ToolError(ExitDamaged, path + text);
}

// A raw image goes out track by track; an archive is made once every track
// is checked.
ImageReport Extract(ExtractRequest& request, OutputFile& out) {
    std::vector<uint8_t> disk;
    const std::string& path = request.Read.Path;
    // Refers to the path inside the request, so the request has to outlive the read; RunExtract
    // holds it to the end.
    request.Read.AskPassword = [&path] { return AskPasswordFor(path); };
    // Raw tracks reach the output before the checksum is known. That works because RunExtract
    // commits only after Extract has returned, so a mismatch throws first.
    if (request.Format->IsRaw())
        request.Read.Sink = [&out](const uint8_t* track, std::size_t size) {
            out.Write(track, size);
        };
    else
        request.Read.Sink = [&disk](const uint8_t* track, std::size_t size) {
            disk.insert(disk.end(), track, track + size);
        };
    const ImageReport report = ReadSelfRestoringFile(request.Read);
    // Stands before the archive step so that damaged data is not packed.
    CheckChecksum(report, path);
    if (!request.Format->IsRaw()) {
        const media::Geometry geometry = GeometryOf(report.Fields);
        // A format that cannot hold this geometry ends the command here, with the reason, before
        // anything has been written to the output.
        if (const auto why = WhyFormatCannotHold(*request.Format, geometry))
            throw ToolError(ExitInput, path + " cannot go into " + request.Out + ": " + *why);
        const std::vector<uint8_t> file = MakeArchiveFile(disk, geometry, *request.Format, {});
        out.Write(file.data(), file.size());
    }
    return report;
}

// Silent for "-" as well, because the image itself has gone to standard output and this line would
// be added to it.
void Report(const ExtractRequest& request, const ImageReport& report) {
    if (request.Quiet || request.Out == "-") return;
    // The byte count is that of the sector data, also for an archive: 160 tracks of 18 sectors of
    // 512 bytes give 160 * 9216 = 1474560. The cast widens the product to 64 bits.
    std::printf("kova: wrote %s (%u tracks, %llu bytes, checksum 0x%04X)\n", request.Out.c_str(),
                report.Tracks,
                static_cast<unsigned long long>(report.Tracks) *
                    (report.Fields.Bpb.bytesPerSector * report.Fields.Bpb.sectorsPerTrack),
                report.ComputedChecksum);
}

}  // namespace

int RunExtract(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"password", "password-file", "format"};
    rules.Flags = {"quiet", "help"};
    rules.Short = {{'q', "quiet"}, {'h', "help"}};
    const ParsedOptions options = ParseOptions(ExtractName, args, rules);
    if (options.Flag("help")) {
        std::fputs(ExtractHelp, stdout);
        return ExitOk;
    }
    ExtractRequest request = RequestFrom(options);
    OutputFile out(request.Out, {.Inputs = InputIdentities({request.Read.Path})});
    const ImageReport report = Extract(request, out);
    // Comes after the read, the checksum and any archive step, so an exception from one of them
    // skips it. The report follows, and so speaks only of a finished output.
    out.Commit();
    Report(request, report);
    return ExitOk;
}

}  // namespace tools
