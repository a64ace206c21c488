// kova drives: every drive letter with its backend, device, state and the
// format of the diskette in it, as text or JSON.
#include <algorithm>
#include <cstdio>

#include "platform/media/drive.h"
#include "platform/media/drive_table.h"
#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/drives/drive_target.h"
#include "tools/images/geometry.h"
#include "tools/output/json_writer.h"
#include "tools/output/terminal_text.h"
#include "tools/output/tool_error.h"

namespace tools {

const char* const DrivesHelp =
    "Usage: kova drives [--json]\n"
    "Lists every drive letter that has a drive (KOVA_DRIVE_* or this machine's own\n"
    "diskette drives): its backend, its device or file, its state (ready, empty,\n"
    "write-protected, unformatted, no access, missing, refused) and the format of\n"
    "the diskette in it. A refused drive's reason follows on standard error.\n"
    "\n"
    "  --json   the same as a JSON document (see kova(1) for its fields)\n";

namespace {

// One row serves both outputs: an empty Target, State or Format prints as "-" in the table and as
// null in JSON.
struct DriveRow {
    char Letter = 'A';
    std::string Backend;  // file, device, fixed, cdrom, tape, optical, remote, alias
    std::string Target;   // the path, the letter of an alias, "" for the others
    std::string State;    // "" for drives that hold no diskette of their own
    bool WriteProtected = false;
    std::optional<media::Geometry> Format;
    std::string FormatName;
    std::string Refusal;  // why the drive refuses to be used, "" when it does not
};

// Takes what stands before the first colon, so "file:floppy.img" gives "file". Without a colon,
// find returns npos and the whole text is kept. RunDrives compares the result with "file" and
// "device".
std::string BackendName(const media::DriveEntry& entry) {
    const std::string text = EntryText(entry);
    return text.substr(0, text.find(':'));
}

// Carries one code through opening, reading the medium and the write-protect query; its last value
// picks the state. A failure is turned into a state and not thrown, so one bad drive does not end
// the listing.
void Examine(media::Drive& drive, DriveRow& row) {
    media::Code code = drive.Open();
    if (code == media::code::kInvalidDrive || code == media::code::kAccessDenied)
        row.Refusal = drive.Refusal();
    if (code == 0) {
        media::DriveParams medium;
        code = drive.GetMediumParams(medium);
        bool writeProtected = false;
        const media::Code protect = drive.QueryWriteProtected(writeProtected);
        // Only "not ready" from this query overrides the medium's result: the drive then shows as
        // empty, and no format is filled in. Any other failure of the query just leaves the
        // diskette shown as not write-protected.
        if (protect == media::code::kNotReady) code = protect;
        row.WriteProtected = protect == 0 && writeProtected;
        if (code == 0) {
            row.Format = medium.geometry();
            row.FormatName = DisketteKindName(*row.Format);
        }
        // Inside the branch where Open succeeded, so a drive that did not open is not closed.
        drive.Close();
    }
    // An invalid drive with a reason is "refused", one without a reason falls through to
    // "missing". Access denied stays "no access" even with a reason, and RunDrives still prints
    // that reason.
    if (!row.Refusal.empty() && code == media::code::kInvalidDrive) {
        row.State = "refused";
        return;
    }
    switch (code) {
        case 0:
            row.State = row.WriteProtected ? "write-protected" : "ready";
            break;
        case media::code::kNotReady:
            row.State = "empty";
            break;
        case media::code::kAccessDenied:
            row.State = "no access";
            break;
        case media::code::kInvalidDrive:
            row.State = "missing";
            break;
        // Takes every other code, whether it came from Open or from GetMediumParams.
        default:
            row.State = "unformatted";
            break;
    }
}

// Builds the rows in letter order and leaves out letters without a drive.
std::vector<DriveRow> ListDrives() {
    const media::DriveTable table = LoadDrives();
    std::vector<DriveRow> rows;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const media::DriveEntry& entry = table.Entry(letter);
        if (entry.type == media::DriveEntry::Type::kNone) continue;
        DriveRow row;
        row.Letter = letter;
        row.Backend = BackendName(entry);
        // Only these two types are opened. The others are listed from the table alone, so their
        // State stays empty and no hardware is touched for them.
        if (entry.type == media::DriveEntry::Type::kFile ||
            entry.type == media::DriveEntry::Type::kDevice) {
            row.Target = entry.target;
            Examine(*table.At(letter), row);
        } else if (entry.type == media::DriveEntry::Type::kAlias) {
            // The row shows the letter the alias stands for, such as "A:"; the state is found in
            // that letter's own row.
            row.Target = std::string(1, entry.aliasOf) + ":";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Writes the same keys for every row, with null where there is no value, so a reader of the JSON
// need not test whether a key exists.
void PrintJson(const std::vector<DriveRow>& rows) {
    JsonWriter json;
    json.BeginObject().Key("drives").BeginArray();
    for (const DriveRow& row : rows) {
        json.BeginObject();
        json.Key("letter").String(std::string(1, row.Letter) + ":");
        json.Key("backend").String(row.Backend);
        json.Key("target");
        // The conditional is used for its effect: exactly one value has to follow each key.
        row.Target.empty() ? json.Null() : json.String(row.Target);
        json.Key("state");
        row.State.empty() ? json.Null() : json.String(row.State);
        json.Key("writeProtected").Bool(row.WriteProtected);
        json.Key("refusal");
        row.Refusal.empty() ? json.Null() : json.String(row.Refusal);
        json.Key("format");
        if (row.Format) {
            json.BeginObject();
            json.Key("name").String(row.FormatName);
            json.Key("cylinders").Number(row.Format->cylinders);
            json.Key("heads").Number(row.Format->heads);
            json.Key("sectorsPerTrack").Number(row.Format->sectorsPerTrack);
            json.Key("bytesPerSector").Number(row.Format->bytesPerSector);
            json.EndObject();
        } else {
            json.Null();
        }
        json.EndObject();
    }
    json.EndArray().EndObject();
    std::fputs(json.Text().c_str(), stdout);
}

}  // namespace

int RunDrives(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.Flags = {"json", "help"};
    rules.Short = {{'h', "help"}};
    const ParsedOptions options = ParseOptions("kova drives", args, rules);
    if (options.Flag("help")) {
        std::fputs(DrivesHelp, stdout);
        return ExitOk;
    }
    if (!options.Operands().empty())
        throw ToolError(ExitUsage, "takes no operands (see kova drives --help)");
    const std::vector<DriveRow> rows = ListDrives();
    // Returns before the hint and the refusals below; in JSON the reasons are in the "refusal"
    // field, and an empty list stands for no drives.
    if (options.Flag("json")) {
        PrintJson(rows);
        return ExitOk;
    }
    for (const DriveRow& row : rows) {
        std::string format = row.Format ? row.FormatName : "-";
        if (row.Format) format += " (" + GeometryText(*row.Format) + ")";
        // The widths pad but do not cut, so a target longer than 24 characters pushes the later
        // columns to the right. The temporary strings behind c_str() live until the call ends.
        std::printf("%c:  %-8s %-24s %-16s %s\n", row.Letter, row.Backend.c_str(),
                    row.Target.empty() ? "-" : TerminalSafe(row.Target).c_str(),
                    row.State.empty() ? "-" : row.State.c_str(), format.c_str());
    }
    const bool anyDiskette = std::any_of(rows.begin(), rows.end(), [](const DriveRow& row) {
        return row.Backend == "file" || row.Backend == "device";
    });
    // A machine with only fixed or remote drives gets the hint too, after its table. Finding no
    // diskette drive is not an error: the exit code stays ExitOk.
    if (!anyDiskette)
        std::fprintf(stderr, "kova: no diskette drive; %s\n", VirtualDriveHint('A').c_str());
    // Goes to standard error, so the table on standard output keeps one line per drive.
    for (const DriveRow& row : rows) {
        if (!row.Refusal.empty())
            std::fprintf(stderr, "kova: %c: %s\n", row.Letter, TerminalSafe(row.Refusal).c_str());
    }
    return ExitOk;
}

}  // namespace tools
