// kova ls SOURCE [PATH]: the files inside the diskette of a self-restoring
// file, an image, an archive or a drive, read from its FAT filesystem.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/commands/diskette_files.h"
#include "tools/filesystem/fat_reader.h"
#include "tools/output/json_writer.h"
#include "tools/output/terminal_text.h"
#include "tools/output/tool_error.h"
#include "tools/output/wording.h"

namespace tools {

const char* const LsHelp =
    "Usage: kova ls SOURCE [PATH] [--json] [--password PW | --password-file F] [-q]\n"
    "Lists the files of the FAT12 or FAT16 filesystem inside a diskette: the volume\n"
    "label, then each directory from PATH down (the whole diskette without PATH)\n"
    "with the long and short names, sizes, dates and attributes of its entries, and\n"
    "the free space. SOURCE is a self-restoring file, a raw image or an archive\n"
    "(ImageDisk, TeleDisk, CopyQM...; - reads standard input), or a drive: a letter\n"
    "(a:) or a block device, read whole first. PATH is matched by long or short\n"
    "name in any case (DOCS/README.TXT). Nothing is written to the diskette.\n"
    "\n"
    "  --json                 the listing as a JSON document (schema kova-ls/1,\n"
    "                         described in kova(1))\n"
    "  --password PW          the password of a protected self-restoring file\n"
    "  --password-file FILE   the password is the first line of FILE (- for stdin);\n"
    "                         without either, it is asked on the terminal\n"
    "  -q, --quiet            no progress while a drive is read\n"
    "\n"
    "Exit codes: 0 listed; 2 no FAT filesystem, a damaged one, or PATH is not in\n"
    "the diskette; 6, 7 the drive cannot be used or a sector cannot be read; 1, 3,\n"
    "4 as for the other commands.\n";

namespace {

struct Selection {
    std::vector<int> Directories;    // listed whole, parents first
    // When this is set, Select has returned after one push, so Directories holds exactly one
    // index, that of the file's directory.
    const FatEntry* File = nullptr;  // or this file alone, in Directories[0]
};

// PATH's directory and every one below it; or the one file PATH names.
Selection Select(const FatTree& tree, const std::string& source, const std::string& path) {
    // RunLs passes an empty path when PATH was not given; this lookup has to answer it with the
    // top directory for the whole diskette to be listed.
    const auto place = FindFatPath(tree, path);
    if (!place) throw ToolError(ExitInput, source + ": " + path + " is not in the diskette");
    Selection selection;
    selection.Directories.push_back(place->Directory);
    selection.File = place->File;
    if (place->File) return selection;
    // Directories come parents first, so one pass finds every descendant.
    std::vector<bool> inside(tree.Directories.size(), false);
    // Marks the starting directory itself, so that its direct children pass the test below.
    inside[place->Directory] = true;
    // Starting one past PATH's directory loses nothing, since a child has a higher index than its
    // parent. With parents -1, 0, 1, 0 and PATH at directory 1, directory 2 is taken (parent 1 is
    // marked) and directory 3 is not (parent 0 is unmarked), which gives {1, 2}.
    for (std::size_t d = place->Directory + 1; d < tree.Directories.size(); ++d) {
        const int parent = tree.Directories[d].Parent;
        // A negative parent is no index, so it has to be ruled out before inside is looked up.
        if (parent >= 0 && inside[parent]) {
            inside[d] = true;
            selection.Directories.push_back(static_cast<int>(d));
        }
    }
    return selection;
}

// Printing and counting both get their entries here, so the totals agree with the entries shown.
// With a single file selected, the directory argument is ignored. The pointers taken from Entries
// lead into the tree, which must outlive them.
std::vector<const FatEntry*> EntriesOf(const FatTree& tree, const Selection& s, int directory) {
    std::vector<const FatEntry*> entries;
    if (s.File) return {s.File};
    for (const FatEntry& e : tree.Directories[directory].Entries) entries.push_back(&e);
    return entries;
}

// "RHSDA" with '-' for each attribute not set.
std::string AttributeLetters(uint8_t a) {
    // Each letter has a fixed place, so the column lines up: a read-only file with the archive bit
    // gives "R---A", a plain directory "---D-". Other bits are not shown.
    std::string letters = "-----";
    if (a & fat_attribute::ReadOnly) letters[0] = 'R';
    if (a & fat_attribute::Hidden) letters[1] = 'H';
    if (a & fat_attribute::System) letters[2] = 'S';
    if (a & fat_attribute::Directory) letters[3] = 'D';
    if (a & fat_attribute::Archive) letters[4] = 'A';
    return letters;
}

// The form with seconds goes into the JSON, the shorter one into the text listing:
// 1994-03-07T09:05:30 against 1994-03-07 09:05. The fields are printed as they are, so an all-zero
// time reads 0000-00-00 00:00.
std::string DateText(const FatTime& t, bool withSeconds) {
    char text[32];
    if (withSeconds)
        std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.Year, t.Month, t.Day,
                      t.Hour, t.Minute, t.Second);
    else
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.Year, t.Month, t.Day, t.Hour,
                      t.Minute);
    return text;
}

struct Totals {
    uint64_t Files = 0;
    uint64_t Bytes = 0;
};

// A subdirectory's own entry is skipped, but its files are counted when the loop reaches its index
// in Directories. For a single selected file the result is 1 and that file's size.
Totals Count(const FatTree& tree, const Selection& s) {
    Totals totals;
    for (int d : s.Directories)
        for (const FatEntry* e : EntriesOf(tree, s, d))
            if (!e->IsDirectory()) {
                ++totals.Files;
                totals.Bytes += e->Size;
            }
    return totals;
}

void PrintEntryLine(const FatEntry& e) {
    const std::string size = e.IsDirectory() ? "<DIR>" : std::to_string(e.Size);
    std::string line = "  " + DateText(e.Modified, false) + "  " + AttributeLetters(e.Attributes);
    // Right-aligns the size in 12 columns: "1440" gets 8 spaces, "<DIR>" gets 7. Capping the
    // length at 11 keeps the unsigned subtraction from wrapping and leaves at least one space
    // before the size.
    line += std::string(12 - std::min<std::size_t>(size.size(), 11), ' ') + size + "  ";
    line += TerminalSafe(e.Name);
    if (!e.LongName.empty()) line += "  (" + TerminalSafe(e.ShortName) + ")";
    std::printf("%s\n", line.c_str());
}

void PrintText(const FatTree& tree, const Selection& s) {
    // The string TerminalSafe returns is a temporary that lives until the end of the whole printf
    // statement, so its c_str() stays valid while it is printed.
    std::printf("Volume label: %s\n", tree.Label ? TerminalSafe(*tree.Label).c_str() : "(none)");
    std::printf("Filesystem:   %s, %s of %u bytes\n", FatTypeName(tree.Layout.Type),
                Counted(tree.Layout.Clusters, "cluster", "clusters").c_str(),
                tree.Layout.ClusterBytes());
    for (int d : s.Directories) {
        std::printf("\nDirectory %s\n", TerminalSafe(DirectoryPath(tree, d)).c_str());
        for (const FatEntry* e : EntriesOf(tree, s, d)) PrintEntryLine(*e);
    }
    const Totals totals = Count(tree, s);
    // The free space is that of the whole filesystem, even when PATH narrows the listing. The
    // casts are needed because uint64_t is not unsigned long long on every platform, and %llu
    // takes nothing else.
    std::printf("\n%s, %llu bytes; %llu bytes free\n",
                Counted(totals.Files, "file", "files").c_str(),
                static_cast<unsigned long long>(totals.Bytes),
                static_cast<unsigned long long>(tree.FreeBytes));
}

void WriteEntryJson(JsonWriter& json, const FatEntry& e) {
    json.BeginObject();
    json.Key("name").String(e.Name);
    json.Key("shortName").String(e.ShortName);
    json.Key("longName");
    // The key is written in either case, with null for an entry that has no long name, so every
    // entry object has the same keys.
    e.LongName.empty() ? json.Null() : json.String(e.LongName);
    json.Key("directory").Bool(e.IsDirectory());
    json.Key("size").Number(e.Size);
    json.Key("modified").String(DateText(e.Modified, true));
    json.Key("attributes").String(AttributeLetters(e.Attributes));
    json.Key("firstCluster").Number(e.FirstCluster);
    json.EndObject();
}

void PrintJson(const FatTree& tree, const Selection& s, const std::string& source) {
    JsonWriter json;
    json.BeginObject();
    json.Key("schema").String("kova-ls/1");
    // This is SOURCE as typed on the command line, while the error in Select uses the name that
    // came back with the files.
    json.Key("source").String(source);
    json.Key("filesystem").BeginObject();
    json.Key("type").String(FatTypeName(tree.Layout.Type));
    json.Key("clusters").Number(tree.Layout.Clusters);
    json.Key("clusterBytes").Number(tree.Layout.ClusterBytes());
    json.Key("freeBytes").Number(tree.FreeBytes);
    json.EndObject();
    json.Key("label");
    tree.Label ? json.String(*tree.Label) : json.Null();
    json.Key("directories").BeginArray();
    for (int d : s.Directories) {
        json.BeginObject();
        json.Key("path").String(DirectoryPath(tree, d));
        json.Key("entries").BeginArray();
        for (const FatEntry* e : EntriesOf(tree, s, d)) WriteEntryJson(json, *e);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    const Totals totals = Count(tree, s);
    json.Key("files").Number(totals.Files);
    json.Key("bytes").Number(totals.Bytes);
    json.EndObject();
    // The document is built in memory and printed in one go, so an exception thrown while it is
    // built leaves no half document on standard output.
    std::fputs(json.Text().c_str(), stdout);
}

}  // namespace

int RunLs(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"password", "password-file"};
    rules.Flags = {"json", "quiet", "help"};
    rules.Short = {{'q', "quiet"}, {'h', "help"}};
    const ParsedOptions options = ParseOptions("kova ls", args, rules);
    // Checked before the operands are counted, so that --help works without a SOURCE.
    if (options.Flag("help")) {
        std::fputs(LsHelp, stdout);
        return ExitOk;
    }
    const auto& operands = options.Operands();
    if (operands.empty() || operands.size() > 2)
        throw ToolError(ExitUsage, "give SOURCE and at most one PATH (see kova ls --help)");
    // Reading and selecting both come before any printing, so a SOURCE that fails or a PATH that
    // is not found ends the command with no listing begun.
    const DisketteFiles files = ReadDisketteFiles(operands[0], options);
    const Selection selection =
        Select(files.Tree, files.Source.Name, operands.size() == 2 ? operands[1] : "");
    if (options.Flag("json")) PrintJson(files.Tree, selection, operands[0]);
    else PrintText(files.Tree, selection);
    return ExitOk;
}

}  // namespace tools
