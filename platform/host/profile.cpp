/*
 * Reads INI-style settings into a map keyed by section and key, and looks values up in it.
 * FromEnvironment finds the file and hands its text to Parse; Query then searches the result. An
 * unset variable or a file that can't be opened gives an empty profile, so lookups find nothing
 * and no error is raised.
 */
#include "platform/host/profile.h"

#include <fstream>
#include <sstream>

namespace host {
namespace {

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

}  // namespace

Profile Profile::Parse(std::string_view text) {
    Profile profile;
    // Entries before the first header are stored under the empty section name.
    std::string section;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline is still parsed; the empty rest then ends the loop.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            section = Trim(trimmed.substr(1, trimmed.size() - 2));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Only the key is trimmed, and the split is at the first '=': "name = a=b" stores " a=b"
        // under "name". A repeated key in a section replaces the earlier value.
        profile.entries_[{section, std::string(Trim(line.substr(0, eq)))}] =
            std::string(line.substr(eq + 1));
    }
    return profile;
}

Profile Profile::FromEnvironment(const Environment& env) {
    const auto path = env("KOVA_PROFILE");
    if (!path) return {};
    std::ifstream in(*path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

std::optional<std::string> Profile::Query(std::string_view application,
                                          std::string_view key) const {
    const auto it = entries_.find(std::pair<std::string, std::string>(application, key));
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

}  // namespace host
