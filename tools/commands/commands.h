// The kova commands. Each takes the arguments after its name and returns the
// exit code, or throws ToolError; main() finds them in one table, from which
// the usage text is made too.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace tools {

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
    const char* help;      // the text of `kova NAME --help`
    const char* synopsis;  // the left column of the usage text
    const char* summary;   // its right column; '\n' starts a continuation line
};

// Every command, in the order the usage text lists them.
std::span<const Command> Commands();
const Command* FindCommand(const std::string& name);
// The text of `kova --help`.
std::string UsageText();

int RunBuild(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
int RunConvert(const std::vector<std::string>& args);
int RunWrite(const std::vector<std::string>& args);
int RunRead(const std::vector<std::string>& args);
int RunDrives(const std::vector<std::string>& args);
int RunFormat(const std::vector<std::string>& args);
int RunLs(const std::vector<std::string>& args);
int RunCp(const std::vector<std::string>& args);

extern const char* const BuildHelp;
extern const char* const InfoHelp;
extern const char* const ExtractHelp;
extern const char* const ConvertHelp;
extern const char* const WriteHelp;
extern const char* const ReadHelp;
extern const char* const DrivesHelp;
extern const char* const FormatHelp;
extern const char* const LsHelp;
extern const char* const CpHelp;

}  // namespace tools
