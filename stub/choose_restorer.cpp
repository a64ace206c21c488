#include "stub/choose_restorer.h"

#include <string_view>

namespace stub {

std::optional<RestorerChoice> ChooseRestorer(const char* system, bool windowRestorerBuilt,
                                             bool displaySet) {
    if (system && *system) {
        const std::string_view s(system);
        if (s == "dos" || s == "DOS") return RestorerChoice{Restorer::Dos, false};
        if (s == "os2" || s == "OS2") return RestorerChoice{Restorer::Os2, true};
        return std::nullopt;
    }
    if (windowRestorerBuilt && displaySet) return RestorerChoice{Restorer::Os2, false};
    return RestorerChoice{Restorer::Dos, false};
}

}  // namespace stub
