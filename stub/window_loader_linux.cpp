// Loads the window restorer module from the bytes the stub carries: they go
// into an anonymous memory file, which the dynamic loader opens by its
// /proc/self/fd path. Nothing is written to disk.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "stub/window_module.h"

// The module's bytes, put into the stub by window_module_blob.S.
extern "C" const unsigned char kova_window_module_start[];
extern "C" const unsigned char kova_window_module_end[];

namespace stub {

WindowMain LoadWindowRestorer(std::string& why) {
    const int fd = ::memfd_create("kova-window", MFD_CLOEXEC);
    if (fd < 0) {
        why = std::string("no memory file: ") + std::strerror(errno);
        return nullptr;
    }
    const unsigned char* p = kova_window_module_start;
    while (p < kova_window_module_end) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(kova_window_module_end - p));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = std::string("cannot write the module: ") + std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        p += n;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* error = ::dlerror();
        why = error ? error : "the module cannot be loaded";
        ::close(fd);
        return nullptr;
    }
    auto entry = reinterpret_cast<WindowMain>(::dlsym(module, "KovaWindowMain"));
    if (!entry) why = "the module has no entry point";
    return entry;
}

}  // namespace stub
