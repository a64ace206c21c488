// A self-restoring file: picks the restorer for the system it finds and runs
// it on the image appended to this program.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/restore_state.h"
#include "stub/choose_restorer.h"
#include "stub/restorers.h"
#include "stub/slot.h"
#include "stub/window_module.h"

#ifndef KOVA_WITH_OS2_RESTORER
#define KOVA_WITH_OS2_RESTORER 0
#endif
#ifndef KOVA_WITH_DOS_RESTORER
#define KOVA_WITH_DOS_RESTORER 0
#endif

namespace {

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    // Qt's offscreen platform needs no display server.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform && *platform;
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

}  // namespace

int main([[maybe_unused]] int argc, char** argv) {
    UseFullProgramPath(argv);
    image::ImageOffset = stub::SlotImageOffset();
    image::PasswordBaseOffset = stub::SlotPasswordBaseOffset();

    const auto restorer =
        stub::ChooseRestorer(std::getenv("KOVA_SYSTEM"), KOVA_WITH_OS2_RESTORER, DisplayAvailable());
    if (!restorer) {
        std::fprintf(stderr, "KOVA: KOVA_SYSTEM must be \"os2\" or \"dos\"%s\n",
                     KOVA_WITH_OS2_RESTORER ? "" : " (this file carries only the text restorer)");
        return 2;
    }
#if KOVA_WITH_OS2_RESTORER
    if (*restorer == stub::Restorer::Os2) {
        std::string why;
        if (const stub::WindowMain window = stub::LoadWindowRestorer(why))
            return window(argc, argv, image::ImageOffset, image::PasswordBaseOffset) & 0xFF;
        std::fprintf(stderr, "KOVA: the window restorer cannot start (%s); the text restorer runs\n",
                     why.c_str());
    }
#endif
#if KOVA_WITH_DOS_RESTORER
    return DosMain(argc, argv) & 0xFF;
#else
    std::fprintf(stderr, "KOVA: this file carries no text restorer\n");
    return 2;
#endif
}
