#include "stub/choose_restorer.h"

#include <string_view>

namespace stub {

std::optional<Restorer> ChooseRestorer(const char* system, bool windowRestorerBuilt,
                                       bool displayAvailable) {
    if (system && *system) {
        const std::string_view s(system);
        if (s == "dos" || s == "DOS") return Restorer::Dos;
        if ((s == "os2" || s == "OS2") && windowRestorerBuilt) return Restorer::Os2;
        return std::nullopt;
    }
    return windowRestorerBuilt && displayAvailable ? Restorer::Os2 : Restorer::Dos;
}

}  // namespace stub
