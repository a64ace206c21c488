// kova cp SOURCE:PATH DEST: one file or a directory out of the FAT filesystem
// of a diskette, never writing into it.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/commands/diskette_files.h"
#include "tools/filesystem/fat_reader.h"
#include "tools/filesystem/fat_volume.h"
#include "tools/output/file_io.h"
#include "tools/output/output_folder.h"
#include "tools/output/tool_error.h"
#include "tools/output/wording.h"

namespace tools {

// The text printed for --help. Its exit codes have to match what RunCp and the calls below it
// throw: ExitInput for a PATH that is not found, ExitUsage for wrong operands or a directory sent
// to standard output.
const char* const CpHelp =
    "Usage: kova cp SOURCE:PATH DEST [--password PW | --password-file F] [-q]\n"
    "Copies the file or the directory PATH out of the FAT12 or FAT16 filesystem\n"
    "inside a diskette; the diskette is only read. SOURCE is what kova ls takes: a\n"
    "self-restoring file, a raw image, an archive, or a drive (a letter or a block\n"
    "device). SOURCE:PATH splits at its last colon, since no name inside a diskette\n"
    "holds one: a:README.TXT and a::README.TXT are drive A:, old:1.img:/DOCS the file\n"
    "old:1.img (write ./a:X for a file named a).\n"
    "A file goes to DEST, or into DEST when that is a folder; - writes it to\n"
    "standard output. A directory, and all below it, goes into a new folder:\n"
    "DEST/NAME when DEST is a folder, else DEST (the root always to DEST, which\n"
    "must not exist). An output appears only once it is complete.\n"
    "\n"
    "  --password PW          the password of a protected self-restoring file\n"
    "  --password-file FILE   the password is the first line of FILE (- for stdin);\n"
    "                         without either, it is asked on the terminal\n"
    "  -q, --quiet            no progress and no summary\n"
    "\n"
    "Exit codes: 0 copied; 2 no FAT filesystem, a damaged one, or PATH is not in\n"
    "the diskette; 5 DEST cannot be written; 6, 7 the drive cannot be used or a\n"
    "sector cannot be read; 1, 3, 4 as for the other commands.\n";

namespace {

// Follows symbolic links, so a link to a folder counts as one. A path that does not exist gives
// false, and RunCp then takes DEST as the name of the output itself.
bool IsFolder(const std::string& path) {
    std::error_code error;  // a name that cannot be looked at is no folder
    return std::filesystem::is_directory(path, error);
}

// Adds a slash only where one is needed: "out" and "X" give "out/X", "out/" and "X" give "out/X"
// too. An empty folder gives the bare "X", as "/X" would point at the root.
std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Totals for the closing summary. Only files are counted, so a tree of empty directories ends as 0
// files and 0 bytes.
struct Copied {
    uint64_t Files = 0;
    uint64_t Bytes = 0;
};

// Commit stays last: when Write throws, the function is left before the output is made final.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes,
               const OutputRules& rules) {
    OutputFile out(path, rules);
    out.Write(bytes.data(), bytes.size());
    out.Commit();
}

// The directory `top` and all below it into a new folder at `dest`. Every file
// is read before the folder appears; no cluster is copied twice.
Copied CopyDirectory(const DisketteFiles& files, int top, const std::string& dest) {
    const FatTree& tree = files.Tree;
    // One set of claims is shared by every ReadFatFile call of this copy, so clusters used by an
    // earlier file are known when a later one is read. A set per file would lose that.
    ClusterClaims claims(tree.Layout.Clusters);
    OutputFolder folder(dest);
    // Where each directory goes inside the folder, "" for `top`; parents come first.
    std::vector<std::optional<std::string>> placed(tree.Directories.size());
    placed[top] = "";
    Copied copied;
    // One forward pass is enough because a parent has a lower index than its children. With 0 the
    // root, 1 DOCS, 2 SRC and 3 DOCS/OLD, copying DOCS starts at 1, which places 3 as "OLD"; 2
    // stays unset and is skipped.
    for (std::size_t d = top; d < tree.Directories.size(); ++d) {
        if (!placed[d]) continue;
        // The reference survives the assignments to placed below, since the vector got its full
        // size up front and does not grow.
        const std::string& relative = *placed[d];
        for (const FatEntry& e : tree.Directories[d].Entries) {
            const std::string inside = relative.empty() ? e.Name : relative + "/" + e.Name;
            if (e.IsDirectory()) {
                folder.MakeFolder(inside);
                // Records the path for the later turn of the loop that fills this directory; an
                // empty directory still gets its folder from the call above.
                placed[e.Directory] = inside;
                continue;
            }
            // The path on the diskette, counted from its root, whereas `inside` counts from the
            // copied directory: copying DOCS, a file X.TXT in DOCS/OLD has OLD/X.TXT as `inside`.
            const std::string where = DirectoryPath(tree, static_cast<int>(d));
            const std::vector<uint8_t> bytes =
                ReadFatFile(files.Source.Bytes, tree, e, Joined(where, e.Name), claims);
            WriteFile(folder.WorkPath() + "/" + inside, bytes, {});
            ++copied.Files;
            copied.Bytes += bytes.size();
        }
    }
    // Reached only when every file has been read and written; an exception from the loop leaves
    // before the folder is committed.
    folder.Commit();
    return copied;
}

}  // namespace

// Settles the usage, loads the whole diskette and looks PATH up before it opens an output, so a
// wrong PATH fails without touching DEST.
int RunCp(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"password", "password-file"};
    rules.Flags = {"quiet", "help"};
    rules.Short = {{'q', "quiet"}, {'h', "help"}};
    const ParsedOptions options = ParseOptions("kova cp", args, rules);
    // Comes before the operand count, so --help works without operands.
    if (options.Flag("help")) {
        std::fputs(CpHelp, stdout);
        return ExitOk;
    }
    if (options.Operands().size() != 2)
        throw ToolError(ExitUsage, "give SOURCE:PATH and DEST (see kova cp --help)");
    const SourcePath from = SplitSourcePath(options.Operands()[0], "kova cp");
    std::string dest = options.Operands()[1];
    const DisketteFiles files = ReadDisketteFiles(from.Source, options);
    const auto place = FindFatPath(files.Tree, from.Path);
    if (!place)
        throw ToolError(ExitInput,
                        files.Source.Name + ": " + from.Path + " is not in the diskette");

    Copied copied;
    // Covers the copying only. ReadDisketteFiles puts the source's name before its own filesystem
    // errors, and inside this block they would carry it twice.
    try {
        if (place->File) {
            const FatEntry& file = *place->File;
            // A DEST of "-" stays standard output even if a folder has that name. With a folder
            // "out", the file X.TXT goes to "out/X.TXT".
            if (dest != "-" && IsFolder(dest)) dest = Joined(dest, file.Name);
            ClusterClaims claims(files.Tree.Layout.Clusters);
            const std::vector<uint8_t> bytes =
                ReadFatFile(files.Source.Bytes, files.Tree, file,
                            Joined(DirectoryPath(files.Tree, place->Directory), file.Name), claims);
            WriteFile(dest, bytes, {.Inputs = InputIdentities({from.Source})});
            copied = {1, bytes.size()};
        } else {
            // Refused here because CopyDirectory would take "-" as the name of a folder to make.
            if (dest == "-")
                throw ToolError(ExitUsage,
                                "a directory cannot go to standard output; give a "
                                "folder as DEST");
            // Directory 0 is the root, which has no name of its own to add, so DEST is kept as
            // given for it. Any other directory, say DOCS with an existing folder "out", goes to
            // "out/DOCS".
            if (place->Directory != 0 && IsFolder(dest))
                dest = Joined(dest, files.Tree.Directories[place->Directory].Name);
            copied = CopyDirectory(files, place->Directory, dest);
        }
    } catch (const ToolError& error) {
        // The filesystem's damage is the source's; the output's own failures name it.
        if (error.Code() != ExitInput) throw;
        throw ToolError(ExitInput, files.Source.Name + ": " + error.what());
    }
    // With "-" the file's bytes have gone to standard output, and a summary printed there would
    // end up in them.
    if (!options.Flag("quiet") && dest != "-")
        std::printf("kova: copied %s, %llu bytes, to %s\n",
                    Counted(copied.Files, "file", "files").c_str(),
                    static_cast<unsigned long long>(copied.Bytes), dest.c_str());
    return ExitOk;
}

}  // namespace tools
