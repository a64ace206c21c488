// kova info: what a self-restoring file holds, checked through the restorers'
// own core path, without running it.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "image/container.h"
#include "image/device_params.h"
#include "image/restore_state.h"
#include "image/window_program.h"
#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/commands/password_option.h"
#include "tools/images/geometry.h"
#include "tools/images/image_file_info.h"
#include "tools/output/file_io.h"
#include "tools/output/json_writer.h"
#include "tools/output/memory_file.h"
#include "tools/output/terminal_text.h"
#include "tools/output/tool_error.h"
#include "tools/output/wording.h"
#include "tools/selfrestoring/code_page.h"
#include "tools/selfrestoring/image_reader.h"
#include "tools/selfrestoring/messages_file.h"
#include "tools/selfrestoring/trailer.h"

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
    if (source == 2) return "from --geometry";
    return std::string("from the ") + GeometrySourceName(source);
}

// All that lies before the image, and its pieces. The window restorer's size
// is its packed bytes, as --json gives it; its small header counts with the
// start-up.
void PrintRestorerPart(const ImageReport& r) {
    std::printf("Restorer part:     %u bytes", r.ImageOffset);
    if (r.StubProgramBytes == 0) {
        std::printf("\n");
        return;
    }
    const uint64_t window = r.WindowProgram ? r.WindowProgram->Packed : 0;
    std::printf(": text restorer and start-up %llu, ",
                static_cast<unsigned long long>(r.StubProgramBytes - window));
    if (r.WindowProgram)
        std::printf("window restorer %llu (zlib; %u unpacked), ",
                    static_cast<unsigned long long>(window), r.WindowProgram->ProgramSize);
    else std::printf("no window restorer found, ");
    std::printf("zero fill %llu\n",
                static_cast<unsigned long long>(r.ImageOffset - r.StubProgramBytes));
}

void PrintText(const char* heading, const std::string& cp850) {
    if (cp850.empty()) {
        std::printf("%s: (none)\n", heading);
        return;
    }
    std::printf("%s:\n", heading);
    std::string text = Cp850ToUtf8(cp850);
    std::string line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::printf("  | %s\n", TerminalSafe(line).c_str());
            line.clear();
        } else {
            line += text[i];
        }
    }
}

bool Reached(const ImageReport& r, ReadStage stage) { return r.Reached >= stage; }

// The facts of the text report as one JSON document; the texts in UTF-8. The
// parts a damaged file did not hold are null, and `problems` says why.
void PrintJson(const std::string& path, const ImageReport& r,
               const std::vector<std::string>& problems) {
    const auto& f = r.Fields;
    const bool slot = Reached(r, ReadStage::Slot);
    const bool header = Reached(r, ReadStage::Header);
    const bool stream = Reached(r, ReadStage::Stream);
    const bool checked = r.Reached == ReadStage::Whole && r.ChecksumChecked;
    JsonWriter json;
    json.BeginObject();
    json.Key("schema").String("kova-info/1");
    json.Key("file").BeginObject();
    json.Key("path").String(path);
    json.Key("size");
    Reached(r, ReadStage::Opened) ? json.Number(r.FileSize) : json.Null();
    json.EndObject();
    json.Key("restorer");
    if (slot) {
        json.BeginObject();
        json.Key("slotOffset").Number(r.SlotOffset);
        json.Key("imageOffset").Number(r.ImageOffset);
        json.Key("passwordBase").Number(r.BaseOffset);
        json.Key("stubProgramBytes").Number(r.StubProgramBytes);
        json.Key("windowRestorerPacked").Number(r.WindowProgram ? r.WindowProgram->Packed : 0);
        json.Key("windowRestorerBytes").Number(r.WindowProgram ? r.WindowProgram->ProgramSize : 0);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("diskette");
    if (header) {
        json.BeginObject();
        json.Key("kind").String(DisketteKindName(f));
        json.Key("cylinders").Number(f.Cylinders);
        json.Key("heads").Number(f.Bpb.heads);
        json.Key("sectorsPerTrack").Number(f.Bpb.sectorsPerTrack);
        json.Key("bytesPerSector").Number(f.Bpb.bytesPerSector);
        json.Key("totalSectors").Number(f.Bpb.totalSectors);
        json.Key("imageBytes").Number(r.ImageBytes);
        json.Key("tracks");
        stream ? json.Number(r.Tracks) : json.Null();
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("deviceParameters");
    if (header) {
        json.BeginObject();
        json.Key("deviceType").Number(f.DeviceType);
        json.Key("attributes").Number(f.DeviceAttributes);
        json.Key("mediaDescriptor").Number(f.Bpb.mediaDescriptor);
        json.Key("sectorsPerCluster").Number(f.Bpb.sectorsPerCluster);
        json.Key("reservedSectors").Number(f.Bpb.reservedSectors);
        json.Key("fatCount").Number(f.Bpb.fatCount);
        json.Key("sectorsPerFat").Number(f.Bpb.sectorsPerFat);
        json.Key("rootEntries").Number(f.Bpb.rootEntries);
        json.Key("hiddenSectors").Number(f.Bpb.hiddenSectors);
        json.Key("largeTotalSectors").Number(f.Bpb.largeTotalSectors);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("stream");
    if (header) {
        json.BeginObject();
        json.Key("offset").Number(uint64_t{r.ImageOffset} + image::ImageHeaderSize);
        json.Key("length").Number(r.StreamLength);
        json.Key("bytesAfter").Number(r.BytesAfterStream);
        json.EndObject();
    } else {
        json.Null();
    }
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
    json.Key("protected");
    stream ? json.Bool(r.Protected) : json.Null();
    json.Key("texts").BeginObject();
    static const char* const names[] = {"label", "message", "references"};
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
    json.Key("stored");
    header ? json.Number(r.StoredChecksum) : json.Null();
    json.Key("checked").Bool(checked);
    json.Key("computed");
    checked ? json.Number(r.ComputedChecksum) : json.Null();
    json.Key("matches");
    checked ? json.Bool(r.ComputedChecksum == r.StoredChecksum) : json.Null();
    json.EndObject();
    json.Key("problems").BeginArray();
    for (const std::string& problem : problems) json.String(problem);
    json.EndArray();
    json.EndObject();
    std::fputs(json.Text().c_str(), stdout);
}

// The text report of all that was read; the problems follow on standard error.
void PrintReport(const std::string& name, const ImageReport& r) {
    const auto& f = r.Fields;
    std::printf("File:              %s, %llu bytes\n", name.c_str(),
                static_cast<unsigned long long>(r.FileSize));
    if (!Reached(r, ReadStage::Slot)) return;
    std::printf("Image offset:      0x%X (%u), from the stub's slot at 0x%X (%u)\n", r.ImageOffset,
                r.ImageOffset, r.SlotOffset, r.SlotOffset);
    PrintRestorerPart(r);
    std::printf("Password base:     0x%X (%u)\n", r.BaseOffset, r.BaseOffset);
    if (!Reached(r, ReadStage::Header)) return;
    std::printf("Diskette:          %s, %s, %s, %s of %u bytes\n", DisketteKindName(f).c_str(),
                Counted(f.Cylinders, "cylinder", "cylinders").c_str(),
                Counted(f.Bpb.heads, "head", "heads").c_str(),
                Counted(f.Bpb.sectorsPerTrack, "sector", "sectors").c_str(), f.Bpb.bytesPerSector);
    std::printf("Image size:        %u bytes (%s)\n", r.ImageBytes,
                Counted(f.Bpb.totalSectors, "sector", "sectors").c_str());
    std::printf(
        "Device parameters: type %u, attributes 0x%04X, media 0x%02X, %s per cluster, %u "
        "reserved, %s of %s, %s\n",
        f.DeviceType, f.DeviceAttributes, f.Bpb.mediaDescriptor,
        Counted(f.Bpb.sectorsPerCluster, "sector", "sectors").c_str(), f.Bpb.reservedSectors,
        Counted(f.Bpb.fatCount, "FAT", "FATs").c_str(),
        Counted(f.Bpb.sectorsPerFat, "sector", "sectors").c_str(),
        Counted(f.Bpb.rootEntries, "root entry", "root entries").c_str());
    const unsigned streamOffset = static_cast<unsigned>(r.ImageOffset + image::ImageHeaderSize);
    std::printf("Stream:            %u bytes at 0x%X (%u), %.1f%% of the diskette\n",
                r.StreamLength, streamOffset, streamOffset,
                r.ImageBytes ? 100.0 * r.StreamLength / r.ImageBytes : 0.0);
    if (r.TrailerFields) {
        const Trailer& t = *r.TrailerFields;
        char when[32] = "?";
        const std::time_t time = t.BuildTime;
        if (std::tm tm{}; gmtime_r(&time, &tm))
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &tm);
        std::printf(
            "Trailer:           \"%s\", version %u, built %s, record stream %u bytes, "
            "DEFLATE level %u, geometry %s\n",
            TerminalSafe(t.Identification).c_str(), t.Version, when, t.RecordStreamLength,
            t.DeflateLevel, GeometrySourceText(t.GeometrySource()).c_str());
    } else if (!Reached(r, ReadStage::Stream) ||
               r.FileSize < uint64_t{r.ImageOffset} + image::ImageHeaderSize + r.StreamLength) {
        std::printf("Trailer:           none (the file ends before the stream does)\n");
    } else if (r.BytesAfterStream == image::TrailerSize) {
        std::printf("Trailer:           42 bytes of an unknown kind\n");
    } else {
        std::printf("Trailer:           none (%llu bytes after the stream)\n",
                    static_cast<unsigned long long>(r.BytesAfterStream));
    }
    if (!Reached(r, ReadStage::Stream)) {
        std::printf("Stored checksum:   0x%04X\n", r.StoredChecksum);
        return;
    }
    if (r.Messages.empty()) std::printf("Message set:       not read\n");
    else
        std::printf("Message set:       %s\n",
                    Counted(r.Messages.size(), "entry", "entries").c_str());
    std::printf("Protected:         %s\n", r.Protected ? "yes, by a password" : "no");
    static const char* const headings[] = {"Label text", "Message to the user",
                                           "Technical references"};
    if (r.Label.empty()) std::printf("Texts:             not read\n");
    for (std::size_t i = 0; i < r.Label.size(); ++i) PrintText(headings[i], r.Label[i]);
    std::printf("Stored checksum:   0x%04X\n", r.StoredChecksum);
    const uint32_t expected = uint32_t{f.Cylinders} * f.Bpb.heads;
    if (r.Reached != ReadStage::Whole) {
        std::printf("Tracks:            %u of %u read\n", r.Tracks, expected);
        std::printf("Checksum check:    not done: reading stopped before the end\n");
        return;
    }
    std::printf("Tracks:            %u, all present\n", r.Tracks);
    if (!r.ChecksumChecked) {
        std::printf(
            "Checksum check:    not done: the data are scrambled; give --password to "
            "check them\n");
        return;
    }
    std::printf("Checksum check:    %s (restored data 0x%04X)\n",
                r.ComputedChecksum == r.StoredChecksum ? "OK" : "DIFFERS", r.ComputedChecksum);
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"password", "password-file"};
    rules.Flags = {"messages", "json", "help"};
    rules.Short = {{'h', "help"}};
    const ParsedOptions options = ParseOptions("kova info", args, rules);
    if (options.Flag("help")) {
        std::fputs(InfoHelp, stdout);
        return ExitOk;
    }
    if (options.Operands().size() != 1)
        throw ToolError(ExitUsage, "give exactly one FILE (see kova info --help)");
    const bool asJson = options.Flag("json");
    if (asJson && options.Flag("messages"))
        throw ToolError(ExitUsage, "give --messages or --json, not both");

    ReadRequest request;
    request.Path = options.Operands()[0];
    request.RestorerParts = true;
    RefuseStandardInputTwice(options, request.Path);
    request.Password = PasswordFromOptions(options);
    // Standard input is read once, into memory, and then told apart as a file is.
    std::optional<MemoryFile> held;
    if (request.Path == "-") {
        std::vector<uint8_t> bytes =
            ReadWholeFile("-", LargestSelfRestoringFileBytes,
                          "any self-restoring file or diskette image kova knows");
        held.emplace("kova-input", bytes.data(), bytes.size());
        request.Name = "standard input";
        if (!HoldsSlotMarker(held->Path())) {
            if (options.Flag("messages"))
                throw ToolError(ExitInput,
                                "standard input is not a kova self-restoring file: "
                                "it holds no message set");
            return ShowDiskImageInfo(std::move(bytes), "-", asJson);
        }
        request.Path = held->Path();
    } else if (!HoldsSlotMarker(request.Path)) {
        if (options.Flag("messages"))
            throw ToolError(ExitInput, request.Path +
                                           " is not a kova self-restoring file: it "
                                           "holds no message set");
        return ShowDiskImageInfo(request.Path, asJson);
    }
    const std::string name = held ? request.Name : request.Path;
    const InspectedFile inspected = InspectSelfRestoringFile(request);
    const ImageReport& r = inspected.Report;

    // What is wrong, the first deciding the exit code: what stopped the reading, or
    // restored data that differ from the stored checksum.
    std::vector<ToolError> problems = inspected.Problems;
    if (r.Reached == ReadStage::Whole && r.ChecksumChecked &&
        r.ComputedChecksum != r.StoredChecksum)
        problems.emplace_back(ExitDamaged, name +
                                               ": damaged: the restored data do not match the "
                                               "stored checksum");
    const ExitCode code = problems.empty() ? ExitOk : problems.front().Code();

    if (asJson) {
        std::vector<std::string> texts;
        for (const ToolError& problem : problems) texts.push_back(problem.what());
        PrintJson(held ? "-" : request.Path, r, texts);
        return code;
    }
    // A file that could not even be looked at ends as any failure does.
    if (r.Reached == ReadStage::Nothing && !problems.empty()) throw problems.front();

    if (options.Flag("messages")) {
        if (r.Messages.empty() && !problems.empty()) throw problems.front();
        std::fputs(FormatMessagesFile(r.Messages).c_str(), stdout);
    } else {
        PrintReport(name, r);
    }
    std::fflush(stdout);
    for (const ToolError& problem : problems)
        std::fprintf(stderr, "kova: %s\n", TerminalSafe(problem.what()).c_str());
    return code;
}

}  // namespace tools
