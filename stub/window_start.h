// How the stub starts the window program and learns whether it came up. The
// stub passes, in KOVA_WINDOW_START, the descriptor of a report pipe, a copy
// of its standard error, the slot's constants and the self-restoring file's
// real path (the program's own file is the memory file it runs from). The window program's
// standard error is a pipe the stub reads until the report comes: the dynamic
// loader's complaint lands there when the program cannot even begin. Once the
// Qt application exists the program takes its standard error back and
// reports "started"; a program that cannot show a window reports "failed"
// with the reason and ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stub {

inline constexpr char WindowStartVariable[] = "KOVA_WINDOW_START";
inline constexpr std::string_view StartedReport = "started\n";
inline constexpr std::string_view FailedReport = "failed ";  // then the reason and '\n'

struct WindowStart {
    int ReportFd = -1;
    int StderrFd = -1;  // the stub's standard error, for the program to take back
    uint32_t ImageOffset = 0;
    uint32_t PasswordBaseOffset = 0;
    std::string ProgramFile;
};

// The variable's value, "REPORT,STDERR,IMAGEOFFSET,BASEOFFSET,PATH": four decimal numbers,
// then the path to the end.
std::string FormatWindowStart(const WindowStart& start);
std::optional<WindowStart> ParseWindowStart(std::string_view text);

}  // namespace stub
