#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "stub/runtime_folder.h"

namespace stub {

namespace {

// A runtime folder Qt takes without a word: a folder of this user's with mode 0700.
bool Usable(const char* path) {
    struct stat status {};
    return path && *path && ::stat(path, &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0700;
}

}  // namespace

RuntimeFolder::RuntimeFolder() {
    if (Usable(std::getenv("XDG_RUNTIME_DIR"))) return;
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
