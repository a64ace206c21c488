// kova extract: the restored sector data of a self-restoring file, as a raw
// diskette image or an ImageDisk archive, through the same core path the
// restorers take.
#include <cctype>
#include <cstdio>

#include "image/device_params.h"
#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/commands/password_option.h"
#include "tools/images/archive_image.h"
#include "tools/images/geometry.h"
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
    "  --format raw|imd       a raw sector image (the default) or an ImageDisk file\n"
    "                         (in any case: IMD)\n"
    "  --password PW          the password of a protected file\n"
    "  --password-file FILE   the password is the first line of FILE (- for stdin);\n"
    "                         without either, it is asked on the terminal\n"
    "  -q, --quiet            print nothing on success\n";

int RunExtract(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"password", "password-file", "format"};
    rules.Flags = {"quiet", "help"};
    rules.Short = {{'q', "quiet"}, {'h', "help"}};
    const ParsedOptions options = ParseOptions("kova extract", args, rules);
    if (options.Flag("help")) {
        std::fputs(ExtractHelp, stdout);
        return ExitOk;
    }
    if (options.Operands().size() != 2)
        throw ToolError(ExitUsage, "give FILE and OUT.img (see kova extract --help)");
    const std::string& outPath = options.Operands()[1];
    // Format names in any case: IMD, Raw.
    std::string format = options.Value("format").value_or("raw");
    for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (format != "raw" && format != "imd")
        throw ToolError(ExitUsage, "--format " + *options.Value("format") +
                                       ": expected raw or imd (see kova extract --help)");

    ReadRequest request;
    request.Path = options.Operands()[0];
    RefuseStandardInputTwice(options, request.Path);
    request.Password = PasswordFromOptions(options);
    request.AskPassword = [&request] { return AskPasswordFor(request.Path); };
    OutputFile out(outPath, {.Inputs = InputIdentities({request.Path})});
    std::vector<uint8_t> disk;  // for an ImageDisk file, made once all tracks are checked
    if (format == "raw")
        request.Sink = [&out](const uint8_t* track, std::size_t size) { out.Write(track, size); };
    else
        request.Sink = [&disk](const uint8_t* track, std::size_t size) {
            disk.insert(disk.end(), track, track + size);
        };
    const ImageReport report = ReadSelfRestoringFile(request);
    if (report.ComputedChecksum != report.StoredChecksum) {
        char text[96];
        std::snprintf(text, sizeof text,
                      ": damaged: checksum differs (stored 0x%04X, restored data 0x%04X)",
                      report.StoredChecksum, report.ComputedChecksum);
        throw ToolError(ExitDamaged, request.Path + text);
    }
    if (format == "imd") {
        const std::vector<uint8_t> file = MakeImageDiskFile(disk, GeometryOf(report.Fields));
        out.Write(file.data(), file.size());
    }
    out.Commit();
    if (!options.Flag("quiet") && outPath != "-")
        std::printf("kova: wrote %s (%u tracks, %llu bytes, checksum 0x%04X)\n", outPath.c_str(),
                    report.Tracks,
                    static_cast<unsigned long long>(report.Tracks) *
                        (report.Fields.Bpb.bytesPerSector * report.Fields.Bpb.sectorsPerTrack),
                    report.ComputedChecksum);
    return ExitOk;
}

}  // namespace tools
