// kova: makes self-restoring diskette files and looks inside them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/commands/commands.h"
#include "tools/output/tool_error.h"

namespace {

// "kova help ls" prints the help of ls. With no name, or one FindCommand does not know, the
// general usage is shown, and the exit code is still ExitOk.
int ShowHelp(const std::vector<std::string>& args) {
    const tools::Command* command = args.empty() ? nullptr : tools::FindCommand(args[0]);
    if (command) std::fputs(command->help, stdout);
    else std::fputs(tools::UsageText().c_str(), stdout);
    return tools::ExitOk;
}

// The help and version names are tested before the command table, so a command registered under
// one of them would not be reached.
int RunCommand(const std::string& name, const std::vector<std::string>& args) {
    if (name == "--help" || name == "-h" || name == "help") return ShowHelp(args);
    if (name == "--version" || name == "-V") {
        std::printf("kova %s\n", KOVA_VERSION);
        return tools::ExitOk;
    }
    if (const tools::Command* command = tools::FindCommand(name)) return command->run(args);
    std::fprintf(stderr, "kova: unknown command '%s' (see kova --help)\n", name.c_str());
    return tools::ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Usage printed because nothing was asked goes to stderr with an error code, unlike requested
    // help.
    if (args.empty()) {
        std::fputs(tools::UsageText().c_str(), stderr);
        return tools::ExitUsage;
    }
    const std::string name = args[0];
    args.erase(args.begin());
    try {
        return RunCommand(name, args);
    } catch (const tools::ToolError& error) {
        // Pushes out buffered output first, so that it comes before the message when both streams
        // share a terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "kova: %s\n", error.what());
        if (!error.Hint().empty()) std::fprintf(stderr, "kova: %s\n", error.Hint().c_str());
        return error.Code();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kova: not enough memory\n");
        return tools::ExitInput;
    }
}
