// The kova commands; each takes the arguments after its name and returns the
// exit code, or throws ToolError.
#pragma once

#include <string>
#include <vector>

namespace tools {

int RunBuild(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
int RunWrite(const std::vector<std::string>& args);
int RunRead(const std::vector<std::string>& args);
int RunDrives(const std::vector<std::string>& args);

extern const char* const BuildHelp;
extern const char* const InfoHelp;
extern const char* const ExtractHelp;
extern const char* const WriteHelp;
extern const char* const ReadHelp;
extern const char* const DrivesHelp;

}  // namespace tools
