#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "stub/runtime_folder.h"

namespace stub {

RuntimeFolder::RuntimeFolder() {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set) return;
    const char* tmpdir = std::getenv("TMPDIR");
    for (const char* base : {tmpdir, "/tmp", "/dev/shm"}) {
        if (!base || *base != '/') continue;
        std::string pattern = std::string(base) + "/kova-runtime-XXXXXX";
        // mkdtemp makes the folder with mode 0700.
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
            return;
        }
    }
}

RuntimeFolder::~RuntimeFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace stub
