// The window restorer as a module of its own: the stub carries it and loads it
// only when the window is wanted, so that a self-restoring file starts on a
// machine without Qt (the text restorer then runs).
#include <cstdint>

#include "image/restore_state.h"
#include "stub/restorers.h"
#include "stub/window_module.h"

extern "C" __attribute__((visibility("default"))) int KovaWindowMain(int argc, char** argv,
                                                                    uint32_t imageOffset,
                                                                    uint32_t baseOffset) {
    // The module has its own copy of the core: it gets the slot's constants.
    image::ImageOffset = imageOffset;
    image::PasswordBaseOffset = baseOffset;
    return Os2Main(argc, argv);
}
