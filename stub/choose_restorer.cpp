#include "stub/choose_restorer.h"

#include <string_view>

namespace stub {

std::optional<RestorerChoice> ChooseRestorer(const char* system, bool windowRestorerBuilt,
                                             bool displaySet, bool imageFileAsked) {
    if (system && *system) {
        const std::string_view s(system);
        const bool dos = s == "dos" || s == "DOS", os2 = s == "os2" || s == "OS2";
        if (!dos && !os2) return std::nullopt;
        if (dos || imageFileAsked) return RestorerChoice{Restorer::Dos, false};
        return RestorerChoice{Restorer::Os2, true};
    }
    if (imageFileAsked) return RestorerChoice{Restorer::Dos, false};
    if (windowRestorerBuilt && displaySet) return RestorerChoice{Restorer::Os2, false};
    return RestorerChoice{Restorer::Dos, false};
}

}  // namespace stub
