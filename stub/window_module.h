// The entry point of the window restorer module and its loader.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
// Exported by the module: runs the window restorer on the file's image.
int KovaWindowMain(int argc, char** argv, uint32_t imageOffset, uint32_t baseOffset);
}

namespace stub {

using WindowMain = int (*)(int argc, char** argv, uint32_t imageOffset, uint32_t baseOffset);

// Loads the window restorer module the stub carries; null, with the reason in
// `why`, when it cannot be loaded (no Qt on this machine, for example).
WindowMain LoadWindowRestorer(std::string& why);

}  // namespace stub
