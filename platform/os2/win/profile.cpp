// PrfQueryProfileString over the INI-style file named by KOVA_PROFILE. The file is read at
// each call: the profile is asked rarely, and a test may change it between runs.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/os2/win/pmshl.h"

namespace {

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

std::optional<std::string> Lookup(const char* app, const char* key) {
    const char* path = std::getenv("KOVA_PROFILE");
    if (path == nullptr || *path == '\0') return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    bool inApp = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            inApp = trimmed.substr(1, trimmed.size() - 2) == app;
            continue;
        }
        if (!inApp) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (Trim(line.substr(0, eq)) == key) return line.substr(eq + 1);
    }
    return std::nullopt;
}

}  // namespace

ULONG PrfQueryProfileString(HINI, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer,
                            ULONG cchBufferMax) {
    if (pszApp == nullptr || pszKey == nullptr || pBuffer == nullptr || cchBufferMax == 0)
        return 0;
    std::optional<std::string> value = Lookup(pszApp, pszKey);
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
