// PrfQueryProfileString over the user profile of the host layer (the file named by
// KOVA_PROFILE). The file is read at each call: the profile is asked rarely, and a test may
// change it between runs.
#include <cstring>

#include "platform/host/environment.h"
#include "platform/host/profile.h"
#include "platform/os2/win/pmshl.h"

ULONG PrfQueryProfileString(HINI, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer,
                            ULONG cchBufferMax) {
    if (pszApp == nullptr || pszKey == nullptr || pBuffer == nullptr || cchBufferMax == 0) return 0;
    std::optional<std::string> value =
        host::Profile::FromEnvironment(host::ProcessEnvironment()).Query(pszApp, pszKey);
    if (!value) {
        if (pszDefault == nullptr) return 0;
        value = pszDefault;
    }
    auto* out = static_cast<char*>(pBuffer);
    const size_t n = std::min<size_t>(value->size(), cchBufferMax - 1);
    std::memcpy(out, value->data(), n);
    out[n] = '\0';
    return static_cast<ULONG>(n + 1);
}
