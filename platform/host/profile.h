// The user profile, an INI-style file named by KOVA_PROFILE:
//   [PM_SPOOLER]
//   PRINTER=PRINTER1;
//   [PM_SPOOLER_PRINTER]
//   PRINTER1=LPT1;IBMNULL;...
// Section and key names match exactly (letter case counts); the value is everything after the
// first '=' up to the line end (a CR before it dropped). Lines starting with ';' or '#' and
// blank lines are ignored. A later duplicate key replaces an earlier one.
#pragma once

#include "platform/host/environment.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace host {

class Profile {
public:
    static Profile Parse(std::string_view text);
    // KOVA_PROFILE's file; an empty profile when it is not set or cannot be read.
    static Profile FromEnvironment(const Environment& env);

    std::optional<std::string> Query(std::string_view application, std::string_view key) const;

private:
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> entries_;
};

}  // namespace host
