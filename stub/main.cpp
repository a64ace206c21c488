// A self-restoring file: picks the restorer for the system it finds and runs
// it on the image appended to this program.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/dos_main.h"
#include "dos/options.h"
#include "image/restore_state.h"
#include "stub/choose_restorer.h"
#include "stub/slot.h"
#include "stub/window_launcher.h"

namespace {

// What the window restorer would be shown on. Qt's offscreen and minimal platforms need no
// display, and show nothing to anyone: only KOVA_SYSTEM=os2 runs the window there.
stub::Display DisplayHere() {
    return stub::DisplayFrom(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                             std::getenv("QT_QPA_PLATFORM"));
}

// Whether an argument after the program's name asks for an image file (/D).
bool ImageFileAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (dos::IsConversionFileOption(argv[i])) return true;
    return false;
}

// The restorers open their own file by the name they were started under, as
// the systems they come from pass the full path. A name found through PATH has
// no directory, so it is replaced by the program's real path.
void UseFullProgramPath(char** argv) {
    static char path[PATH_MAX];
    if (!argv[0] || std::strchr(argv[0], '/')) return;
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = '\0';
    argv[0] = path;
}

// The self-restoring file's real path, for the window program (whose own
// file is the memory file it runs from); the name as given when /proc is missing.
std::string ProgramFile(const char* given) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return given ? given : "";
    return std::string(path, static_cast<std::size_t>(n));
}

// Runs the window restorer when it can start; else says why and returns -1
// so that the text restorer runs, or fails when the window was asked for.
int RunWindow(char** argv, bool required) {
    if (!stub::CarriesWindowRestorer()) {
        std::fprintf(stderr, "KOVA: this file carries no window restorer (KOVA_SYSTEM=os2)\n");
        return stub::WindowCannotStartExit;
    }
    if (required && DisplayHere() == stub::Display::None) {
        std::fprintf(stderr,
                     "KOVA: the window restorer cannot start: no display (DISPLAY and "
                     "WAYLAND_DISPLAY are not set)\n");
        return stub::WindowCannotStartExit;
    }
    const stub::WindowRun run = stub::RunWindowRestorer(
        argv, image::ImageOffset, image::PasswordBaseOffset, ProgramFile(argv[0]));
    if (run.Started) return run.ExitCode & 0xFF;
    if (required) {
        std::fprintf(stderr, "KOVA: the window restorer cannot start: %s\n", run.WhyNot.c_str());
        return stub::WindowCannotStartExit;
    }
    std::fprintf(stderr, "KOVA: the window restorer cannot start (%s); the text restorer runs\n",
                 run.WhyNot.c_str());
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    UseFullProgramPath(argv);
    image::ImageOffset = stub::SlotImageOffset();
    image::PasswordBaseOffset = stub::SlotPasswordBaseOffset();

    // Decided before anything is read or any drive touched.
    const auto choice =
        stub::ChooseRestorer(std::getenv("KOVA_SYSTEM"), stub::CarriesWindowRestorer(),
                             DisplayHere(), ImageFileAsked(argc, argv));
    if (!choice) {
        std::fprintf(stderr, "KOVA: KOVA_SYSTEM must be \"os2\" or \"dos\"\n");
        return stub::UnknownSystemExit;
    }
    if (choice->Which == stub::Restorer::Os2) {
        const int code = RunWindow(argv, choice->Required);
        if (code >= 0) return code;
    }
    return DosMain(argc, argv) & 0xFF;
}
