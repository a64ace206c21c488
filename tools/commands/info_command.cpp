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
#include "tools/filesystem/fat_summary.h"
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

// Tells what a file holds, as text, as JSON or as its message set alone. RunInfo looks for the
// slot marker: a file without it goes to ShowDiskImageInfo, one with it is read by
// InspectSelfRestoringFile into an ImageReport. How far that reading got, the report's Reached
// stage, governs much of the output: the text report stops there, and the JSON has null for what
// lies beyond. ProblemsOf adds a checksum mismatch to the reading's own problems and so settles
// the exit code. A second reading, for the filesystem, follows only when the first was whole and
// its checksum agreed.
const char* const InfoHelp =
    "Usage: kova info FILE [--password PW | --password-file F] [--messages | --json]\n"
    "Shows the geometry, sizes, checksum, texts and protection of the self-restoring\n"
    "FILE and checks its whole image (the checksum of a protected file needs its\n"
    "password). FILE is never run; - reads it from standard input. Control\n"
    "characters of the file's texts are shown escaped (\\x1B). For a diskette\n"
    "image (raw, ImageDisk, TeleDisk, CopyQM...) it shows the format, the geometry\n"
    "and the sectors marked bad. A diskette with a FAT filesystem also shows its\n"
    "volume label and number of files (kova ls lists them).\n"
    "\n"
    "  --password PW          the password of a protected file\n"
    "  --password-file FILE   the password is the first line of FILE (- for stdin)\n"
    "  --messages             print only the message set, in the format that\n"
    "                         kova build --messages reads\n"
    "  --json                 the same facts as a JSON document (schema kova-info/1,\n"
    "                         described in kova(1))\n";

namespace {

// The JSON document uses these words as values, so changing one changes what a script reads.
// Values outside 0 to 3 are reported as "unknown" and are no error.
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
    // An option's name takes no article, unlike the other sources.
    if (source == 2) return "from --geometry";
    return std::string("from the ") + GeometrySourceName(source);
}

// All that lies before the image, and its pieces. The window restorer's size
// is its packed bytes, as --json gives it; its small header counts with the
// start-up.
void PrintRestorerPart(const ImageReport& r) {
    std::printf("Restorer part:     %u bytes", r.ImageOffset);
    // Zero means that the parts could not be told apart, so the line ends after the total.
    if (r.StubProgramBytes == 0) {
        std::printf("\n");
        return;
    }
    // The pieces add up to the total. With an image offset of 40,000, 39,000 program bytes and
    // 25,000 packed window bytes, the line gives 14,000, 25,000 and 1,000 of zero fill. The
    // subtractions are unsigned, so they need packed <= program bytes <= offset.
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
    // Converting first is compatible with the split below: in UTF-8 no byte of a longer character
    // equals a line feed.
    std::string text = Cp850ToUtf8(cp850);
    std::string line;
    // The loop runs one step past the end so that the last line, which has no line feed after it,
    // is printed too. "A\r\nB" gives two lines, A and B, and a text that ends in a line feed gives
    // an empty last line.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            // DOS texts end their lines in CR LF. A CR left in place would be shown as an escaped
            // control character.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Escaped line by line, after the split, so that the line feeds still break lines
            // while other control characters do not reach the terminal.
            std::printf("  | %s\n", TerminalSafe(line).c_str());
            line.clear();
        } else {
            line += text[i];
        }
    }
}

// The comparison relies on the stages being declared in reading order: a report that got to Stream
// also counts as having got to Slot and Header.
bool Reached(const ImageReport& r, ReadStage stage) { return r.Reached >= stage; }

void WriteFileJson(JsonWriter& json, const std::string& path, const ImageReport& r) {
    json.Key("file").BeginObject();
    json.Key("path").String(path);
    json.Key("size");
    // The conditional stands as a statement: one of its two sides writes the value that the key
    // just written needs. The other writers use the same form.
    Reached(r, ReadStage::Opened) ? json.Number(r.FileSize) : json.Null();
    json.EndObject();
}

void WriteRestorerJson(JsonWriter& json, const ImageReport& r) {
    json.Key("restorer");
    // The key is already written at this point, so the document has a "restorer" member whether or
    // not the slot was found.
    if (!Reached(r, ReadStage::Slot)) {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("slotOffset").Number(r.SlotOffset);
    json.Key("imageOffset").Number(r.ImageOffset);
    json.Key("passwordBase").Number(r.BaseOffset);
    json.Key("stubProgramBytes").Number(r.StubProgramBytes);
    // Once the slot is known, a window restorer that was not found counts as 0 bytes and not as
    // null.
    json.Key("windowRestorerPacked").Number(r.WindowProgram ? r.WindowProgram->Packed : 0);
    json.Key("windowRestorerBytes").Number(r.WindowProgram ? r.WindowProgram->ProgramSize : 0);
    json.EndObject();
}

// The diskette, its device parameters and the stream, all from the header.
void WriteHeaderJson(JsonWriter& json, const ImageReport& r) {
    const auto& f = r.Fields;
    // Diskette, device parameters and stream all hang on this one stage, so the three are either
    // all objects or all null.
    const bool header = Reached(r, ReadStage::Header);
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
        // The track count comes from reading the stream, a later stage than the header, so it can
        // be null inside a diskette object that is otherwise complete.
        Reached(r, ReadStage::Stream) ? json.Number(r.Tracks) : json.Null();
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
        // The stream starts right behind the image header. Widening before the addition keeps a
        // large offset from wrapping at 32 bits.
        json.Key("offset").Number(uint64_t{r.ImageOffset} + image::ImageHeaderSize);
        json.Key("length").Number(r.StreamLength);
        json.Key("bytesAfter").Number(r.BytesAfterStream);
        json.EndObject();
    } else {
        json.Null();
    }
}

void WriteTrailerJson(JsonWriter& json, const ImageReport& r) {
    json.Key("trailer");
    // The trailer goes by its own optional and not by the stage, since a file can be read without
    // a trailer that is recognized.
    if (!r.TrailerFields) {
        json.Null();
        return;
    }
    const Trailer& t = *r.TrailerFields;
    json.BeginObject();
    json.Key("identification").String(t.Identification);
    json.Key("version").Number(t.Version);
    // Given as the plain number of seconds since 1970. PrintTrailer shows the same value as a UTC
    // date.
    json.Key("buildTime").Number(t.BuildTime);
    json.Key("recordStreamLength").Number(t.RecordStreamLength);
    json.Key("deflateLevel").Number(t.DeflateLevel);
    json.Key("geometrySource").String(GeometrySourceName(t.GeometrySource()));
    json.EndObject();
}

// Protection, the texts and the message set.
void WriteContentJson(JsonWriter& json, const ImageReport& r) {
    json.Key("protected");
    // Before the stream is read, protection is not known, and false would claim that the file has
    // none.
    Reached(r, ReadStage::Stream) ? json.Bool(r.Protected) : json.Null();
    json.Key("texts").BeginObject();
    static const char* const names[] = {"label", "message", "references"};
    for (std::size_t i = 0; i < 3; ++i) {
        json.Key(names[i]);
        // An empty text and one that was not read both become null, so the three keys are there in
        // either case. The names pair with r.Label by position.
        if (i < r.Label.size() && !r.Label[i].empty()) json.String(Cp850ToUtf8(r.Label[i]));
        else json.Null();
    }
    json.EndObject();
    json.Key("messages").BeginArray();
    // When no messages were read the array is empty, not null.
    for (const std::string& m : r.Messages) json.String(Cp850ToUtf8(m));
    json.EndArray();
}

void WriteChecksumJson(JsonWriter& json, const ImageReport& r) {
    // Both conditions are needed: a protected file can be read to its end without a password, and
    // its checksum then stays unchecked. `computed` and `matches` are null in that case, while
    // `stored` needs only the header.
    const bool checked = r.Reached == ReadStage::Whole && r.ChecksumChecked;
    json.Key("checksum").BeginObject();
    json.Key("stored");
    Reached(r, ReadStage::Header) ? json.Number(r.StoredChecksum) : json.Null();
    json.Key("checked").Bool(checked);
    json.Key("computed");
    checked ? json.Number(r.ComputedChecksum) : json.Null();
    json.Key("matches");
    checked ? json.Bool(r.ComputedChecksum == r.StoredChecksum) : json.Null();
    json.EndObject();
}

// The facts of the text report as one JSON document; the texts in UTF-8. The
// parts a damaged file did not hold are null, and `problems` says why.
void PrintJson(const std::string& path, const ImageReport& r,
               const std::vector<std::string>& problems,
               const std::optional<FatSummary>& filesystem) {
    // The document is built whole in memory and written in one go at the end. The order of the
    // calls is the order of the top-level keys.
    JsonWriter json;
    json.BeginObject();
    json.Key("schema").String("kova-info/1");
    WriteFileJson(json, path, r);
    WriteRestorerJson(json, r);
    WriteHeaderJson(json, r);
    WriteTrailerJson(json, r);
    WriteContentJson(json, r);
    WriteChecksumJson(json, r);
    json.Key("filesystem");
    // The optional is handed on as it is, because the key above needs a value even when no
    // filesystem was found.
    WriteFatSummary(json, filesystem);
    json.Key("problems").BeginArray();
    for (const std::string& problem : problems) json.String(problem);
    json.EndArray();
    json.EndObject();
    std::fputs(json.Text().c_str(), stdout);
}

void PrintTrailer(const ImageReport& r) {
    if (r.TrailerFields) {
        const Trailer& t = *r.TrailerFields;
        // The question mark stays in place when the build time cannot be turned into a date.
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
        // This case comes before the two that go by the bytes after the stream, because those have
        // a meaning only when the file reaches the stream's end.
        std::printf("Trailer:           none (the file ends before the stream does)\n");
    } else if (r.BytesAfterStream == image::TrailerSize) {
        // As many bytes as a trailer takes follow the stream, yet no trailer was recognized in
        // them.
        std::printf("Trailer:           42 bytes of an unknown kind\n");
    } else {
        std::printf("Trailer:           none (%llu bytes after the stream)\n",
                    static_cast<unsigned long long>(r.BytesAfterStream));
    }
}

// The diskette, its device parameters and the stream, as the header gives them.
void PrintHeader(const ImageReport& r) {
    // Needs the Header stage, which PrintReport checks before the call.
    const auto& f = r.Fields;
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
    // The share compares the stored stream with the diskette's full size: 368,640 bytes for a
    // 1,474,560-byte diskette print as 25.0%. An image size of zero gives 0.0 and avoids a
    // division by zero.
    std::printf("Stream:            %u bytes at 0x%X (%u), %.1f%% of the diskette\n",
                r.StreamLength, streamOffset, streamOffset,
                r.ImageBytes ? 100.0 * r.StreamLength / r.ImageBytes : 0.0);
}

// What the stream gave: the message set, protection, texts, tracks, the
// checksum, and the filesystem of a diskette restored whole.
void PrintContent(const ImageReport& r, const std::optional<FatSummary>& filesystem) {
    // Called only once the stream has been started. An empty message set or text list here means
    // that reading stopped before it.
    if (r.Messages.empty()) std::printf("Message set:       not read\n");
    else
        std::printf("Message set:       %s\n",
                    Counted(r.Messages.size(), "entry", "entries").c_str());
    std::printf("Protected:         %s\n", r.Protected ? "yes, by a password" : "no");
    static const char* const headings[] = {"Label text", "Message to the user",
                                           "Technical references"};
    if (r.Label.empty()) std::printf("Texts:             not read\n");
    // Headings and texts pair by position, so the headings must keep the order of r.Label.
    for (std::size_t i = 0; i < r.Label.size(); ++i) PrintText(headings[i], r.Label[i]);
    std::printf("Stored checksum:   0x%04X\n", r.StoredChecksum);
    // One track for each head on each cylinder: 80 cylinders and 2 heads make 160, so a reading
    // that broke off might print "57 of 160 read".
    const uint32_t expected = uint32_t{r.Fields.Cylinders} * r.Fields.Bpb.heads;
    if (r.Reached != ReadStage::Whole) {
        std::printf("Tracks:            %u of %u read\n", r.Tracks, expected);
        std::printf("Checksum check:    not done: reading stopped before the end\n");
        return;
    }
    std::printf("Tracks:            %u, all present\n", r.Tracks);
    // The whole stream was read, but without the password the data stay scrambled, and their sum
    // would say nothing about the stored one.
    if (!r.ChecksumChecked) {
        std::printf(
            "Checksum check:    not done: the data are scrambled; give --password to "
            "check them\n");
        return;
    }
    std::printf("Checksum check:    %s (restored data 0x%04X)\n",
                r.ComputedChecksum == r.StoredChecksum ? "OK" : "DIFFERS", r.ComputedChecksum);
    if (filesystem)
        std::printf("Filesystem:        %s\n", TerminalSafe(FatSummaryText(*filesystem)).c_str());
}

// The text report of all that was read; the problems follow on standard error.
void PrintReport(const std::string& name, const ImageReport& r,
                 const std::optional<FatSummary>& filesystem) {
    std::printf("File:              %s, %llu bytes\n", name.c_str(),
                static_cast<unsigned long long>(r.FileSize));
    // Each return ends the report at the last stage that was read, so fields that were never
    // filled are not printed as if they were facts.
    if (!Reached(r, ReadStage::Slot)) return;
    std::printf("Image offset:      0x%X (%u), from the stub's slot at 0x%X (%u)\n", r.ImageOffset,
                r.ImageOffset, r.SlotOffset, r.SlotOffset);
    PrintRestorerPart(r);
    std::printf("Password base:     0x%X (%u)\n", r.BaseOffset, r.BaseOffset);
    if (!Reached(r, ReadStage::Header)) return;
    PrintHeader(r);
    // The trailer line is printed even when the stream was not read. PrintTrailer then says that
    // the file ends too early.
    PrintTrailer(r);
    if (!Reached(r, ReadStage::Stream)) {
        // PrintContent prints this line otherwise. It is repeated here because the stored checksum
        // comes from the header and is known even when the stream is not.
        std::printf("Stored checksum:   0x%04X\n", r.StoredChecksum);
        return;
    }
    PrintContent(r, filesystem);
}

// What is wrong, the first deciding the exit code: what stopped the reading, or
// restored data that differ from the stored checksum.
std::vector<ToolError> ProblemsOf(const InspectedFile& inspected, const std::string& name) {
    const ImageReport& r = inspected.Report;
    // Problems of the reading keep their place at the front, so they decide the exit code ahead of
    // a mismatch added below.
    std::vector<ToolError> problems = inspected.Problems;
    // A sum can be compared only after a whole reading with unscrambled data. An unchecked file is
    // therefore no problem and ends with ExitOk if nothing else is wrong.
    if (r.Reached == ReadStage::Whole && r.ChecksumChecked &&
        r.ComputedChecksum != r.StoredChecksum)
        problems.emplace_back(ExitDamaged, name +
                                               ": damaged: the restored data do not match the "
                                               "stored checksum");
    return problems;
}

// The filesystem of a diskette that was read whole and checked: read once more,
// into memory, for its sectors. nullopt when there is none or it cannot be read.
std::optional<FatSummary> FilesystemOf(const ReadRequest& request, const InspectedFile& inspected,
                                       bool damaged) {
    const ImageReport& r = inspected.Report;
    if (r.Reached != ReadStage::Whole || !r.ChecksumChecked || damaged) return std::nullopt;
    // The copy keeps the password and path but gets its own sink, so the caller's request is left
    // unchanged.
    ReadRequest again = request;
    std::vector<uint8_t> disk;
    // The tracks are appended in the order they arrive, which makes `disk` the sector image that
    // SummarizeFat reads. The lambda holds a reference, so `disk` must outlive the reading.
    again.Sink = [&disk](const uint8_t* track, std::size_t size) {
        disk.insert(disk.end(), track, track + size);
    };
    try {
        ReadSelfRestoringFile(again);
    } catch (const ToolError&) {
        // A failure of this second reading is not reported: the first one has already settled the
        // problems and the exit code, and only the filesystem is left out.
        return std::nullopt;
    }
    return SummarizeFat(disk);
}

// The parsed command line. ParseInfoOptions refuses the two flags together, so at most one is set.
// For standard input, RunInfo later puts another path and name into Read.
struct InfoRequest {
    ReadRequest Read;
    bool AsJson = false;
    bool MessagesOnly = false;
};

InfoRequest ParseInfoOptions(const ParsedOptions& options) {
    if (options.Operands().size() != 1)
        throw ToolError(ExitUsage, "give exactly one FILE (see kova info --help)");
    InfoRequest info;
    info.AsJson = options.Flag("json");
    info.MessagesOnly = options.Flag("messages");
    if (info.AsJson && info.MessagesOnly)
        throw ToolError(ExitUsage, "give --messages or --json, not both");
    info.Read.Path = options.Operands()[0];
    info.Read.RestorerParts = true;
    // Has to come after the path is set and before the password is fetched: with - for both FILE
    // and --password-file, fetching the password would already take input that belongs to the
    // file.
    RefuseStandardInputTwice(options, info.Read.Path);
    info.Read.Password = PasswordFromOptions(options);
    return info;
}

// Marked as not returning, so the calls in RunInfo need no return of their own. A diskette image
// has no message set to print, and an empty output would look like a file with no messages.
[[noreturn]] void RefuseMessagesOfImage(const std::string& name) {
    throw ToolError(ExitInput, name +
                                   " is not a kova self-restoring file: "
                                   "it holds no message set");
}

// The report of a self-restoring file read by `info.Read` (named `name`, shown
// in JSON as `path`): text, JSON or the message set; returns the exit code.
int ReportSelfRestoringFile(const InfoRequest& info, const std::string& name,
                            const std::string& path) {
    const InspectedFile inspected = InspectSelfRestoringFile(info.Read);
    const ImageReport& r = inspected.Report;
    const std::vector<ToolError> problems = ProblemsOf(inspected, name);
    // The first problem alone gives the exit code, though all of them are reported.
    const ExitCode code = problems.empty() ? ExitOk : problems.front().Code();
    const bool damaged = !problems.empty();
    // In JSON the problems go into the document and not to standard error. Even a file that could
    // not be opened gives a document, with null parts and the reason under "problems".
    if (info.AsJson) {
        std::vector<std::string> texts;
        for (const ToolError& problem : problems) texts.push_back(problem.what());
        PrintJson(path, r, texts, FilesystemOf(info.Read, inspected, damaged));
        return code;
    }
    // A file that could not even be looked at ends as any failure does.
    if (r.Reached == ReadStage::Nothing && !problems.empty()) throw problems.front();

    if (info.MessagesOnly) {
        // Messages that were read before the trouble are still printed, with the problems after
        // them on standard error. Only when there are none does the first problem end the command.
        if (r.Messages.empty() && !problems.empty()) throw problems.front();
        std::fputs(FormatMessagesFile(r.Messages).c_str(), stdout);
    } else {
        PrintReport(name, r, FilesystemOf(info.Read, inspected, damaged));
    }
    // Standard output may be buffered. Flushing it first keeps the report ahead of the problems
    // when both go to the same terminal or log.
    std::fflush(stdout);
    for (const ToolError& problem : problems)
        std::fprintf(stderr, "kova: %s\n", TerminalSafe(problem.what()).c_str());
    return code;
}

}  // namespace

// Returns an exit code for what could be reported and lets a ToolError out for the rest. The
// marker test comes before any reading of the container, so a plain diskette image is not reported
// as a damaged self-restoring file.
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
    InfoRequest info = ParseInfoOptions(options);
    // A named file is opened by its path as often as needed. Standard input gives its bytes only
    // once, so it takes the longer way below.
    if (info.Read.Path != "-") {
        if (!HoldsSlotMarker(info.Read.Path)) {
            if (info.MessagesOnly) RefuseMessagesOfImage(info.Read.Path);
            return ShowDiskImageInfo(info.Read.Path, info.AsJson);
        }
        return ReportSelfRestoringFile(info, info.Read.Path, info.Read.Path);
    }
    // Standard input is read once, into memory, and then told apart as a file is.
    std::vector<uint8_t> bytes = ReadWholeFile(
        "-", LargestSelfRestoringFileBytes, "any self-restoring file or diskette image kova knows");
    // Gives the bytes a path, so that the marker test and the reader work as they do for a file on
    // disk. It has to live until the report is done, because FilesystemOf may read that path a
    // second time.
    const MemoryFile held("kova-input", bytes.data(), bytes.size());
    if (!HoldsSlotMarker(held.Path())) {
        if (info.MessagesOnly) RefuseMessagesOfImage("standard input");
        // The bytes are passed in place of a path, and "-" stands for the file's name.
        return ShowDiskImageInfo(std::move(bytes), "-", info.AsJson);
    }
    // The reader gets the memory file's path, but what the user sees does not: messages say
    // "standard input" and the JSON path is "-".
    info.Read.Path = held.Path();
    info.Read.Name = "standard input";
    return ReportSelfRestoringFile(info, "standard input", "-");
}

}  // namespace tools
