// Version and the hard-error setting.
#include <cstdlib>
#include <cstring>

#include "platform/os2/doscalls.h"
#include "platform/os2/system_state.h"

namespace os2 {
// Atomic because threads may call DosError at the same time.
std::atomic<USHORT> HardErrorSetting{FERR_ENABLEHARDERR};
}

namespace {

constexpr BYTE kDefaultMajor = 10, kDefaultMinor = 30;

// "MAJOR.MINOR", each 0..255; anything else gives nothing.
bool ParseVersion(const char* text, BYTE& major, BYTE& minor) {
    char* end = nullptr;
    long a = std::strtol(text, &end, 10);
    // "2.1" stops at the point with a = 2; "2" has no point and ".1" no digits, so both fail.
    if (end == text || *end != '.' || a < 0 || a > 255) return false;
    const char* rest = end + 1;
    long b = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0' || b < 0 || b > 255) return false;
    major = static_cast<BYTE>(a);
    minor = static_cast<BYTE>(b);
    return true;
}

}  // namespace

// The major number goes in the low byte: the default 10.30 gives 10 + 30 * 256 = 7690. The
// environment is read again on each call, and text that does not parse falls back to the default.
USHORT DosGetVersion(PUSHORT pVersion) {
    if (!pVersion) return ERROR_INVALID_PARAMETER;
    BYTE major = kDefaultMajor, minor = kDefaultMinor;
    if (const char* text = std::getenv("KOVA_OS2_VERSION")) {
        if (!ParseVersion(text, major, minor)) {
            major = kDefaultMajor;
            minor = kDefaultMinor;
        }
    }
    *pVersion = static_cast<USHORT>(major | (minor << 8));
    return NO_ERROR;
}

USHORT DosError(USHORT fEnable) {
    // A refused value leaves the previous setting in place.
    if (fEnable > (FERR_ENABLEHARDERR | FERR_DISABLEEXCEPTION)) return ERROR_INVALID_PARAMETER;
    os2::HardErrorSetting = fEnable;
    return NO_ERROR;
}
