// The window restorer as a program of its own. The stub carries it packed,
// runs it from memory where a display may answer, and waits for its report:
// "started" once its window system is up (nothing read, no drive touched),
// or "failed" with the reason when no window can be shown, so that the stub
// can run the text restorer instead.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "image/own_program.h"
#include "image/restore_state.h"
#include "platform/os2/win/window_system_start.h"
#include "pm/main_dialog.h"
#include "pm/startup.h"
#include "posix/write_all.h"
#include "stub/choose_restorer.h"
#include "stub/window_start.h"
#include "stub/window_stop_signals.h"

namespace {

int reportFd = -1;

void Report(std::string_view text) { posix::WriteAll(reportFd, text.data(), text.size()); }

// The window system cannot start: the stub is told why, and runs the text restorer.
void CannotStart(const std::string& why) { Report(std::string(stub::FailedReport) + why + "\n"); }

// A stop signal ends the restorer as its Quit does, with the code a shell
// gives a program the signal ended.
void QuitOnSignal(int signal) { os2::QuitFromOutside(128 + signal); }

}  // namespace

int main(int argc, char** argv) {
    const char* variable = std::getenv(stub::WindowStartVariable);
    const auto start = variable ? stub::ParseWindowStart(variable) : std::nullopt;
    if (!start) {
        std::fprintf(stderr, "kova-window: only a self-restoring file starts this program\n");
        return 126;
    }
    ::unsetenv(stub::WindowStartVariable);
    reportFd = start->ReportFd;
    image::ImageOffset = start->ImageOffset;
    image::PasswordBaseOffset = start->PasswordBaseOffset;
    static const std::string programFile = start->ProgramFile;
    image::SetRunningProgramFile(programFile.c_str());

    const pmwin::WindowSystemStart windows = pmwin::StartWindowSystem(CannotStart, 126);
    if (!windows.Started) {
        CannotStart(windows.WhyNot);
        std::_Exit(126);
    }
    // Qt may fall back to a platform that shows nothing ("xcb;offscreen" without a display):
    // nobody would see the window, and the restorer would wait for ever for its OK.
    if (stub::PlatformShowsNothing(windows.Platform) &&
        !stub::WindowRestorerAsked(std::getenv("KOVA_SYSTEM"))) {
        CannotStart("Qt's platform " + windows.Platform + " shows no window");
        std::_Exit(126);
    }

    stub::WatchStopSignals(QuitOnSignal);
    ::dup2(start->StderrFd, STDERR_FILENO);
    ::close(start->StderrFd);
    Report(stub::StartedReport);
    ::close(reportFd);
    return Os2Main(argc, argv);
}
