/*
 * Reduces the display variables to one Display value, then weighs that against the system asked
 * for, the build and the image-file option. Nothing here reads the environment or keeps state: the
 * caller passes in every value.
 */
#include "stub/choose_restorer.h"

namespace stub {
namespace {

// Null and "" both count as unset, which also keeps null out of the string_view constructors
// below.
bool Set(const char* value) { return value && *value; }

}  // namespace

bool PlatformShowsNothing(std::string_view name) {
    return name == "offscreen" || name == "minimal";
}

Display DisplayFrom(const char* display, const char* waylandDisplay, const char* qtPlatform) {
    if (Set(qtPlatform)) {
        std::string_view list(qtPlatform);
        while (!list.empty()) {
            const auto semicolon = list.find(';');
            const std::string_view entry = list.substr(0, semicolon);
            const std::string_view name = entry.substr(0, entry.find(':'));
            if (!name.empty() && !PlatformShowsNothing(name)) return Display::Shows;
            if (semicolon == std::string_view::npos) break;
            // "offscreen:a=b;xcb" drops 14 characters here, leaving "xcb", whose name then returns
            // Shows.
            list.remove_prefix(semicolon + 1);
        }
        // A set list decides alone, even one of empty names such as ";": DISPLAY is not consulted.
        return Display::ShowsNothing;
    }
    return Set(display) || Set(waylandDisplay) ? Display::Shows : Display::None;
}

bool WindowRestorerAsked(const char* system) {
    if (!Set(system)) return false;
    const std::string_view s(system);
    return s == "os2" || s == "OS2";
}

std::optional<RestorerChoice> ChooseRestorer(const char* system, bool windowRestorerBuilt,
                                             Display display, bool imageFileAsked) {
    if (Set(system)) {
        const std::string_view s(system);
        const bool dos = s == "dos" || s == "DOS";
        // Tested before imageFileAsked, so an unknown value gets no answer even with an image file
        // asked for.
        if (!dos && !WindowRestorerAsked(system)) return std::nullopt;
        if (dos || imageFileAsked) return RestorerChoice{Restorer::Dos, false};
        return RestorerChoice{Restorer::Os2, true};
    }
    if (imageFileAsked) return RestorerChoice{Restorer::Dos, false};
    if (windowRestorerBuilt && display == Display::Shows)
        return RestorerChoice{Restorer::Os2, false};
    return RestorerChoice{Restorer::Dos, false};
}

}  // namespace stub
