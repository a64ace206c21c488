// Runs a program in a child process for the tests: its arguments as they are
// (no shell, no quoting), its environment, its standard input, and a time
// limit after which it is killed.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kovatest {

// The child's environment: the test's own with `Set` on top, or `Set` alone.
struct Environment {
    std::map<std::string, std::string> Set;
    bool Inherit = true;
};

struct ProcessResult {
    int ExitCode = -1;  // the exit status, or -signal when the process died
    bool TimedOut = false;
    std::string Out;
    std::string Err;
    std::string Unread;  // what the child left of its standard input
};

// Where the child runs and where its standard output goes.
struct ProcessPlace {
    std::string Directory;  // the working folder; the test's own when empty
    int OutputFd = -1;      // standard output when set (Out stays empty)
};

// argv[0] is found through PATH when it holds no slash. `input` is the
// child's standard input as a file, shared with this process so that what the
// child leaves of it can be read back; without it, /dev/null.
ProcessResult RunProcess(const std::vector<std::string>& argv, const Environment& env,
                         const std::optional<std::string>& input, std::chrono::milliseconds timeout,
                         const ProcessPlace& place = {});

// Path of a program in the usual system folders, or "" when there is none.
std::string FindTool(const std::string& name);

}  // namespace kovatest
