// kova: makes self-restoring diskette files and looks inside them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/tool_error.h"

namespace {

// Printed on standard output when help is asked for, but on standard error when no command is
// given, so that a pipe reading kova's output does not receive it as data.
const char* const Usage =
    "Usage: kova COMMAND [options]\n"
    "Makes self-restoring diskette files, looks inside them, and writes and reads\n"
    "diskettes.\n"
    "\n"
    "Commands:\n"
    "  build -o OUT DISK.img [options]   make a self-restoring file from a diskette image\n"
    "                                    (raw, or an ImageDisk, TeleDisk, CopyQM... archive)\n"
    "  info FILE [--password PW]         show and check what a self-restoring file holds\n"
    "                                    (or a diskette image: format, geometry, bad sectors)\n"
    "  extract FILE OUT.img [--password PW]\n"
    "                                    write the diskette image a file carries\n"
    "  write SOURCE DRIVE [options]      write an image onto a diskette, verified\n"
    "  read DRIVE -o IMAGE [options]     read a diskette into a raw image\n"
    "  drives [--json]                   list the drive letters and their diskettes\n"
    "\n"
    "  kova COMMAND --help   options of one command\n"
    "  kova --version        the version\n"
    "\n"
    "Exit codes: 0 success, 1 wrong command line, 2 an input cannot be used,\n"
    "3 the self-restoring file is damaged or its checksum differs, 4 password\n"
    "needed, wrong or unusable, 5 the output cannot be written, 6 the drive cannot\n"
    "be used, 7 tracks or sectors failed, 130 interrupted. See kova(1).\n";

}  // namespace

// The first argument picks the command and the Run function's return value becomes the exit code.
// Commands report failure by throwing ToolError, which is turned into a message and an exit code
// at the end of this function.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(Usage, stderr);
        return tools::ExitUsage;
    }
    const std::string command = args[0];
    // The Run functions get only what follows the command: "kova info a.img" passes just "a.img".
    args.erase(args.begin());
    try {
        // Only the first word after help is looked at: "help build" prints BuildHelp, while an
        // unknown topic falls back to Usage and still succeeds. "kova build --help" does not come
        // here, it goes to RunBuild with "--help" as its argument.
        if (command == "--help" || command == "-h" || command == "help") {
            if (!args.empty() && args[0] == "build") std::fputs(tools::BuildHelp, stdout);
            else if (!args.empty() && args[0] == "info") std::fputs(tools::InfoHelp, stdout);
            else if (!args.empty() && args[0] == "extract") std::fputs(tools::ExtractHelp, stdout);
            else if (!args.empty() && args[0] == "write") std::fputs(tools::WriteHelp, stdout);
            else if (!args.empty() && args[0] == "read") std::fputs(tools::ReadHelp, stdout);
            else if (!args.empty() && args[0] == "drives") std::fputs(tools::DrivesHelp, stdout);
            else std::fputs(Usage, stdout);
            return tools::ExitOk;
        }
        if (command == "--version" || command == "-V") {
            std::printf("kova %s\n", KOVA_VERSION);
            return tools::ExitOk;
        }
        if (command == "build") return tools::RunBuild(args);
        if (command == "info") return tools::RunInfo(args);
        if (command == "extract") return tools::RunExtract(args);
        if (command == "write") return tools::RunWrite(args);
        if (command == "read") return tools::RunRead(args);
        if (command == "drives") return tools::RunDrives(args);
        // Names are compared exactly, so "Build" ends here too.
        std::fprintf(stderr, "kova: unknown command '%s' (see kova --help)\n", command.c_str());
        return tools::ExitUsage;
    } catch (const tools::ToolError& error) {
        // Standard output is buffered and standard error is not: without the flush, text printed
        // before the failure could appear after the error message when both go to one place.
        std::fflush(stdout);
        std::fprintf(stderr, "kova: %s\n", error.what());
        if (!error.Hint().empty()) std::fprintf(stderr, "kova: %s\n", error.Hint().c_str());
        // The thrower chose the exit code, so a new kind of failure needs no change here.
        return error.Code();
    } catch (const std::bad_alloc&) {
        // A fixed text, so reporting the shortage builds no string. It counts as an input that
        // cannot be used.
        std::fprintf(stderr, "kova: not enough memory\n");
        return tools::ExitInput;
    }
}
