/*
 * Keeps the commands in one constant table and answers lookups and the usage text from it.
 * FindCommand searches it by name, Commands exposes it as a span, and UsageText lists its rows in
 * table order, with AppendCommandLines setting each in two columns. The table has static storage,
 * so the span and the pointers handed out stay valid for the whole run.
 */
#include "tools/commands/commands.h"

namespace tools {
namespace {

// A new command is one row here (and its NAME_command.cpp).
const Command Table[] = {
    {"build", RunBuild, BuildHelp, "build -o OUT DISK.img [options]",
     "make a self-restoring file from a diskette image\n"
     "(raw, or an ImageDisk, TeleDisk, CopyQM... archive)"},
    {"info", RunInfo, InfoHelp, "info FILE [--password PW]",
     "show and check what a self-restoring file holds\n"
     "(or a diskette image: format, geometry, bad sectors)"},
    {"extract", RunExtract, ExtractHelp, "extract FILE OUT.img [--password PW]",
     "write the diskette image a file carries"},
    {"convert", RunConvert, ConvertHelp, "convert IN OUT [--format F]",
     "write a diskette image in another format\n"
     "(raw, ImageDisk, CPCEMU DSK, TeleDisk, LDBS...)"},
    {"write", RunWrite, WriteHelp, "write SOURCE DRIVE [options]",
     "write an image onto a diskette, verified"},
    {"read", RunRead, ReadHelp, "read DRIVE -o IMAGE [options]",
     "read a diskette into a raw image"},
    {"format", RunFormat, FormatHelp, "format DRIVE [options]",
     "format a diskette, with an empty FAT12 filesystem"},
    {"drives", RunDrives, DrivesHelp, "drives [--json]",
     "list the drive letters and their diskettes"},
    {"ls", RunLs, LsHelp, "ls SOURCE [PATH] [--json]",
     "list the files inside a diskette (FAT12/FAT16)"},
    {"cp", RunCp, CpHelp, "cp SOURCE:PATH DEST", "copy a file or directory out of a diskette"},
};

// Where the summaries start; a longer synopsis puts its summary on the next line.
constexpr std::size_t SummaryColumn = 36;

void AppendCommandLines(std::string& text, const Command& command) {
    std::string line = std::string("  ") + command.synopsis;
    // The + 1 keeps at least one space between the columns: a synopsis line of 35 characters
    // shares its line with the summary, one of 36 does not.
    if (line.size() + 1 > SummaryColumn) {
        text += line + "\n";
        line.clear();
    }
    const std::string summary = command.summary;
    std::size_t start = 0;
    // With <= an empty summary still gets one pass, so a synopsis waiting in line is written and
    // not lost.
    while (start <= summary.size()) {
        const std::size_t end = summary.find('\n', start);
        const std::size_t stop = end == std::string::npos ? summary.size() : end;
        // Pads whatever line holds: the synopsis on the first pass, or nothing once it has been
        // written, which indents continuation lines by the full 36 columns.
        line.resize(SummaryColumn, ' ');
        text += line + summary.substr(start, stop - start) + "\n";
        line.clear();
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

}  // namespace

std::span<const Command> Commands() { return Table; }

// The match is exact, case included. An unknown name gives nullptr, which the caller has to test
// for.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : Table)
        if (name == command.name) return &command;
    return nullptr;
}

std::string UsageText() {
    std::string text =
        "Usage: kova COMMAND [options]\n"
        "Makes self-restoring diskette files, looks inside them, and writes and reads\n"
        "diskettes.\n"
        "\n"
        "Commands:\n";
    for (const Command& command : Table) AppendCommandLines(text, command);
    text +=
        "\n"
        "  kova COMMAND --help   options of one command\n"
        "  kova --version        the version\n"
        "\n"
        "Exit codes: 0 success, 1 wrong command line, 2 an input cannot be used,\n"
        "3 the self-restoring file is damaged or its checksum differs, 4 password\n"
        "needed, wrong or unusable, 5 the output cannot be written, 6 the drive cannot\n"
        "be used, 7 tracks or sectors failed, 130 interrupted. See kova(1).\n";
    return text;
}

}  // namespace tools
