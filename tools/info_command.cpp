// kova info: what a self-restoring file holds, checked through the restorers'
// own core path, without running it.
#include <cstdio>
#include <ctime>

#include "image/container.h"
#include "image/device_params.h"
#include "image/restore_state.h"
#include "image/window_program.h"
#include "tools/code_page.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/geometry.h"
#include "tools/image_file_info.h"
#include "tools/image_reader.h"
#include "tools/json_writer.h"
#include "tools/messages_file.h"
#include "tools/password_option.h"
#include "tools/terminal_text.h"
#include "tools/tool_error.h"
#include "tools/trailer.h"

namespace tools {

const char* const InfoHelp =
    "Usage: kova info FILE [--password PW | --password-file F] [--messages | --json]\n"
    "Shows the geometry, sizes, checksum, texts and protection of the self-restoring\n"
    "FILE and checks its whole image (the checksum of a protected file needs its\n"
    "password). FILE is never run; - reads it from standard input. Control\n"
    "characters of the file's texts are shown escaped (\\x1B). For a diskette\n"
    "image (raw, ImageDisk, TeleDisk, CopyQM...) it shows the format, the geometry\n"
    "and the sectors marked bad.\n"
    "\n"
    "  --password PW          the password of a protected file\n"
    "  --password-file FILE   the password is the first line of FILE (- for stdin)\n"
    "  --messages             print only the message set, in the format that\n"
    "                         kova build --messages reads\n"
    "  --json                 the same facts as a JSON document (schema kova-info/1,\n"
    "                         described in kova(1))\n";

namespace {

// These strings are also the values of "geometrySource" in the JSON document, so rewording one
// changes what readers of that document get. The number comes from the file's trailer, hence a
// name for values outside 0 to 3.
const char* GeometrySourceName(uint8_t source) {
    switch (source) {
        case 0:
            return "boot sector";
        case 1:
            return "size of a standard format";
        case 2:
            return "--geometry";
        case 3:
            return "archive's tracks";
        default:
            return "unknown";
    }
}

// The trailer's geometry source as the text report says it: "geometry from
// the boot sector", "geometry from --geometry".
std::string GeometrySourceText(uint8_t source) {
    // An option name takes no article; the general form below would give "from the --geometry".
    if (source == 2) return "from --geometry";
    return std::string("from the ") + GeometrySourceName(source);
}

// All that lies before the image, and its pieces.
void PrintRestorerPart(const ImageReport& r) {
    // The line is left open here and ended by one of the branches below.
    std::printf("Restorer part:     %u bytes", r.ImageOffset);
    // Without a known stub program size there is nothing to split up, so only the total is
    // printed.
    if (r.StubProgramBytes == 0) {
        std::printf("\n");
        return;
    }
    // The window restorer counts with its header, and as 0 when none was found. It is part of
    // StubProgramBytes: with 12000 stub bytes, 3000 of them window restorer, and the image at
    // 20000, the line gives 9000, 3000 and a zero fill of 8000, which add up to the offset. The
    // subtraction is unsigned, so the window part must not exceed the stub program.
    const uint64_t window =
        r.WindowProgram ? image::WindowProgramHeaderSize + r.WindowProgram->Packed : 0;
    std::printf(": text restorer and start-up %llu, ",
                static_cast<unsigned long long>(r.StubProgramBytes - window));
    if (r.WindowProgram)
        std::printf("window restorer %llu (zlib; %u unpacked), ",
                    static_cast<unsigned long long>(window), r.WindowProgram->ProgramSize);
    else std::printf("no window restorer found, ");
    std::printf("zero fill %llu\n",
                static_cast<unsigned long long>(r.ImageOffset - r.StubProgramBytes));
}

// Prints one text of the label, each line behind a bar. The text is split at newlines before
// TerminalSafe sees it, so that the line breaks themselves are not handled as control characters
// of the text.
void PrintText(const char* heading, const std::string& cp850) {
    if (cp850.empty()) {
        std::printf("%s: (none)\n", heading);
        return;
    }
    std::printf("%s:\n", heading);
    std::string text = Cp850ToUtf8(cp850);
    std::string line;
    // Runs one step past the last character, so that a last line without a newline is printed too.
    // A text that ends in a newline therefore shows one empty line at the end. The test for the
    // end comes first and keeps text[i] within the string.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            // Only a carriage return right before the line's end is dropped, so "a\r\nb" prints as
            // "a" and "b"; one inside a line goes on to TerminalSafe.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::printf("  | %s\n", TerminalSafe(line).c_str());
            line.clear();
        } else {
            line += text[i];
        }
    }
}

// The facts of the text report as one JSON document; the texts in UTF-8.
void PrintJson(const std::string& path, const ImageReport& r) {
    // The document is built in memory in the order of the calls, so each Key must be followed by
    // its value and each Begin by its End. Nothing reaches standard output before the last line.
    const auto& f = r.Fields;
    JsonWriter json;
    json.BeginObject();
    json.Key("schema").String("kova-info/1");
    json.Key("file").BeginObject();
    json.Key("path").String(path);
    json.Key("size").Number(r.FileSize);
    json.EndObject();
    json.Key("restorer").BeginObject();
    json.Key("slotOffset").Number(r.SlotOffset);
    json.Key("imageOffset").Number(r.ImageOffset);
    json.Key("passwordBase").Number(r.BaseOffset);
    json.Key("stubProgramBytes").Number(r.StubProgramBytes);
    // Both window restorer numbers are 0 when none was found; the keys stay, so that the object
    // has the same shape for every file.
    json.Key("windowRestorerPacked").Number(r.WindowProgram ? r.WindowProgram->Packed : 0);
    json.Key("windowRestorerBytes").Number(r.WindowProgram ? r.WindowProgram->ProgramSize : 0);
    json.EndObject();
    json.Key("diskette").BeginObject();
    json.Key("kind").String(DisketteKindName(f));
    json.Key("cylinders").Number(f.Cylinders);
    json.Key("heads").Number(f.Heads);
    json.Key("sectorsPerTrack").Number(f.SectorsPerTrack);
    json.Key("bytesPerSector").Number(f.BytesPerSector);
    json.Key("totalSectors").Number(f.TotalSectors);
    json.Key("imageBytes").Number(r.ImageBytes);
    json.Key("tracks").Number(r.Tracks);
    json.EndObject();
    json.Key("deviceParameters").BeginObject();
    json.Key("deviceType").Number(f.DeviceType);
    json.Key("attributes").Number(f.DeviceAttributes);
    json.Key("mediaDescriptor").Number(f.MediaDescriptor);
    json.Key("sectorsPerCluster").Number(f.SectorsPerCluster);
    json.Key("reservedSectors").Number(f.ReservedSectors);
    json.Key("fatCount").Number(f.FatCount);
    json.Key("sectorsPerFat").Number(f.SectorsPerFat);
    json.Key("rootEntries").Number(f.RootEntries);
    json.Key("hiddenSectors").Number(f.HiddenSectors);
    json.Key("largeTotalSectors").Number(f.LargeTotalSectors);
    json.EndObject();
    json.Key("stream").BeginObject();
    // Widened before the addition, so that the sum is formed in 64 bits.
    json.Key("offset").Number(uint64_t{r.ImageOffset} + image::ImageHeaderSize);
    json.Key("length").Number(r.StreamLength);
    json.Key("bytesAfter").Number(r.BytesAfterStream);
    json.EndObject();
    // The key is written ahead of the branch: a file without a recognized trailer has "trailer":
    // null instead of lacking the key.
    json.Key("trailer");
    if (r.TrailerFields) {
        const Trailer& t = *r.TrailerFields;
        json.BeginObject();
        json.Key("identification").String(t.Identification);
        json.Key("version").Number(t.Version);
        json.Key("buildTime").Number(t.BuildTime);
        json.Key("recordStreamLength").Number(t.RecordStreamLength);
        json.Key("deflateLevel").Number(t.DeflateLevel);
        json.Key("geometrySource").String(GeometrySourceName(t.GeometrySource()));
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("protected").Bool(r.Protected);
    json.Key("texts").BeginObject();
    static const char* const names[] = {"label", "message", "references"};
    // Goes through the names, not through r.Label, so all three keys appear however many texts the
    // file has. A text that is absent and one that is empty both become null.
    for (std::size_t i = 0; i < 3; ++i) {
        json.Key(names[i]);
        if (i < r.Label.size() && !r.Label[i].empty()) json.String(Cp850ToUtf8(r.Label[i]));
        else json.Null();
    }
    json.EndObject();
    json.Key("messages").BeginArray();
    for (const std::string& m : r.Messages) json.String(Cp850ToUtf8(m));
    json.EndArray();
    json.Key("checksum").BeginObject();
    json.Key("stored").Number(r.StoredChecksum);
    json.Key("checked").Bool(r.ChecksumChecked);
    json.Key("computed");
    // Null says that no checksum was computed, as opposed to a computed one that differs; the same
    // holds for "matches" below.
    r.ChecksumChecked ? json.Number(r.ComputedChecksum) : json.Null();
    json.Key("matches");
    r.ChecksumChecked ? json.Bool(r.ComputedChecksum == r.StoredChecksum) : json.Null();
    json.EndObject();
    json.EndObject();
    // Written with fputs because the texts may hold percent signs, which printf would take for
    // conversions.
    std::fputs(json.Text().c_str(), stdout);
}

}  // namespace

// Settles the options first, then the kind of file: a named file without the slot marker goes to
// ShowDiskImageInfo, anything else is read as a self-restoring file and reported as JSON, as the
// message set or as text. In these three reports ExitDamaged means that a checksum was computed
// and differs; one that could not be computed still gives ExitOk. Wrong usage is thrown as
// ToolError.
int RunInfo(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"password", "password-file"};
    rules.Flags = {"messages", "json", "help"};
    rules.Short = {{'h', "help"}};
    const ParsedOptions options = ParseOptions("kova info", args, rules);
    // Comes before the count of operands, so that --help works without a FILE.
    if (options.Flag("help")) {
        std::fputs(InfoHelp, stdout);
        return ExitOk;
    }
    if (options.Operands().size() != 1)
        throw ToolError(ExitUsage, "kova info: give exactly one FILE (see kova info --help)");

    ReadRequest request;
    request.Path = options.Operands()[0];
    request.RestorerParts = true;
    // Has to come before the password is read: FILE and --password-file can both be "-", and
    // standard input can be consumed only once.
    RefuseStandardInputTwice(options, request.Path, "kova info");
    request.Password = PasswordFromOptions(options, "kova info");
    // Standard input is read once, as a self-restoring file.
    if (request.Path != "-" && !HoldsSlotMarker(request.Path)) {
        // A diskette image has no message set to print, so the request is refused instead of
        // answered with the image's format and geometry.
        if (options.Flag("messages"))
            throw ToolError(ExitInput, request.Path +
                                           " is not a kova self-restoring file: it "
                                           "holds no message set");
        // Only the path and the choice of JSON are passed on, so a password given for a diskette
        // image has no effect on its report. The result becomes the exit code of the command.
        return ShowDiskImageInfo(request.Path, options.Flag("json"));
    }
    const ImageReport r = ReadSelfRestoringFile(request);
    // Means something only when r.ChecksumChecked is set, so each use below must be guarded by
    // that flag, as the JSON and message branches do in their return values.
    const bool matches = r.ComputedChecksum == r.StoredChecksum;

    if (options.Flag("json")) {
        if (options.Flag("messages"))
            throw ToolError(ExitUsage, "kova info: give --messages or --json, not both");
        PrintJson(request.Path, r);
        // The document is printed in full even for a damaged file; a script learns of the damage
        // from the exit code or from "matches".
        return r.ChecksumChecked && !matches ? ExitDamaged : ExitOk;
    }

    if (options.Flag("messages")) {
        // Nothing else goes to standard output here, so the output can be saved and given to kova
        // build --messages as it is. Damage shows in the exit code alone.
        std::fputs(FormatMessagesFile(r.Messages).c_str(), stdout);
        return r.ChecksumChecked && !matches ? ExitDamaged : ExitOk;
    }

    const auto& f = r.Fields;
    std::printf("File:              %s, %llu bytes\n",
                request.Path == "-" ? "standard input" : request.Path.c_str(),
                static_cast<unsigned long long>(r.FileSize));
    std::printf("Image offset:      0x%X (%u), from the stub's slot at 0x%X\n", r.ImageOffset,
                r.ImageOffset, r.SlotOffset);
    PrintRestorerPart(r);
    std::printf("Password base:     0x%X\n", r.BaseOffset);
    std::printf("Diskette:          %s, %u cylinders, %u heads, %u sectors of %u bytes\n",
                DisketteKindName(f).c_str(), f.Cylinders, f.Heads, f.SectorsPerTrack,
                f.BytesPerSector);
    std::printf("Image size:        %u bytes (%u sectors)\n", r.ImageBytes, f.TotalSectors);
    std::printf(
        "Device parameters: type %u, attributes 0x%04X, media 0x%02X, %u sectors per "
        "cluster, %u reserved, %u FATs of %u sectors, %u root entries\n",
        f.DeviceType, f.DeviceAttributes, f.MediaDescriptor, f.SectorsPerCluster, f.ReservedSectors,
        f.FatCount, f.SectorsPerFat, f.RootEntries);
    // The factor 100.0 comes first, so the whole calculation is in floating point: a stream of
    // 368640 bytes for a diskette of 1474560 gives 25.0%. An image size of 0 prints 0.0 instead of
    // dividing by it.
    std::printf("Stream:            %u bytes at 0x%X (%.1f%% of the diskette)\n", r.StreamLength,
                static_cast<unsigned>(r.ImageOffset + image::ImageHeaderSize),
                r.ImageBytes ? 100.0 * r.StreamLength / r.ImageBytes : 0.0);
    if (r.TrailerFields) {
        const Trailer& t = *r.TrailerFields;
        // The question mark stays when gmtime_r cannot convert the time and returns null.
        char when[32] = "?";
        const std::time_t time = t.BuildTime;
        // UTC, not local time, so that the report of a file reads the same on every machine.
        if (std::tm tm{}; gmtime_r(&time, &tm))
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &tm);
        // The identification is text out of the file, so it passes through TerminalSafe like the
        // label's texts.
        std::printf(
            "Trailer:           \"%s\", version %u, built %s, record stream %u bytes, "
            "DEFLATE level %u, geometry %s\n",
            TerminalSafe(t.Identification).c_str(), t.Version, when, t.RecordStreamLength,
            t.DeflateLevel, GeometrySourceText(t.GeometrySource()).c_str());
    } else if (r.BytesAfterStream == image::TrailerSize) {
        // The bytes after the stream have the length of a trailer but were not recognized as one.
        // The number in this text is a literal, so a change of image::TrailerSize needs one here
        // as well.
        std::printf("Trailer:           42 bytes of an unknown kind\n");
    } else {
        std::printf("Trailer:           none (%llu bytes after the stream)\n",
                    static_cast<unsigned long long>(r.BytesAfterStream));
    }
    std::printf("Message set:       %zu entries\n", r.Messages.size());
    std::printf("Protected:         %s\n", r.Protected ? "yes, by a password" : "no");
    static const char* const headings[] = {"Label text", "Message to the user",
                                           "Technical references"};
    // r.Label's size runs the index into headings, so it may hold at most three texts, in the same
    // order as the names in PrintJson: label, message, references.
    for (std::size_t i = 0; i < r.Label.size(); ++i) PrintText(headings[i], r.Label[i]);
    std::printf("Stored checksum:   0x%04X\n", r.StoredChecksum);
    std::printf("Tracks:            %u, all present\n", r.Tracks);
    // A protected file read without its password ends here, before the comparison: its computed
    // checksum has no meaning, and not having checked is no failure.
    if (!r.ChecksumChecked) {
        std::printf(
            "Checksum check:    not done: the data are scrambled; give --password to "
            "check them\n");
        return ExitOk;
    }
    std::printf("Checksum check:    %s (restored data 0x%04X)\n", matches ? "OK" : "DIFFERS",
                r.ComputedChecksum);
    // The report on standard output is complete by now; the damage is repeated on standard error,
    // where it is still seen when the output is redirected.
    if (!matches) {
        std::fprintf(stderr,
                     "kova: %s: damaged: the restored data do not match the stored checksum\n",
                     request.Path.c_str());
        return ExitDamaged;
    }
    return ExitOk;
}

}  // namespace tools
