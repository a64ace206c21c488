// libdsk looks up the user's home folder with getpwent when HOME is unset.
// In the static tool the C library would load its name service modules for
// that, shared libraries that must come from the very C library it was built
// with; the static tool reads /etc/passwd itself instead (linked in place of
// the C library's functions with --wrap, tools/CMakeLists.txt).
#include <pwd.h>

#include <cstdio>

namespace {

std::FILE* entries = nullptr;

}  // namespace

extern "C" {

void __wrap_setpwent() {
    if (entries) std::rewind(entries);
    else entries = std::fopen("/etc/passwd", "re");
}

passwd* __wrap_getpwent() {
    if (!entries) __wrap_setpwent();
    return entries ? fgetpwent(entries) : nullptr;
}

void __wrap_endpwent() {
    if (entries) std::fclose(entries);
    entries = nullptr;
}

}  // extern "C"
