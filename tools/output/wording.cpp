/*
 * Builds short message fragments by choosing an article or a noun form.
 */
#include "tools/output/wording.h"

#include <cctype>
#include <cstring>

namespace tools {

std::string WithArticle(const std::string& name) {
    const char first = static_cast<char>(
        std::tolower(static_cast<unsigned char>(name.empty() ? 'x' : name.front())));
    // strchr also matches the terminating NUL, so a name starting with that byte needs the second
    // test.
    return (std::strchr("aeiou", first) && first != '\0' ? "an " : "a ") + name;
}

std::string Counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace tools
