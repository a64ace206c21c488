// Which restorer a self-restoring file runs.
#pragma once

#include <optional>
#include <string_view>

namespace stub {

enum class Restorer { Dos, Os2 };

struct RestorerChoice {
    Restorer Which = Restorer::Dos;
    // The window restorer was asked for by name: when it cannot start, that is an error,
    // not a reason to run the text restorer.
    bool Required = false;
};

// What the environment offers the window restorer: no display at all, only a Qt platform
// that draws where nobody sees it (offscreen, minimal), or a display someone may look at.
enum class Display { None, ShowsNothing, Shows };

// From DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM (each may be null). QT_QPA_PLATFORM,
// when set, is the platform Qt uses: a list ("wayland;xcb") of names with options
// ("offscreen:fontengine=freetype") shows nothing when every name in it shows nothing.
Display DisplayFrom(const char* display, const char* waylandDisplay, const char* qtPlatform);

// Whether the Qt platform `name` (without options) draws where nobody sees it.
bool PlatformShowsNothing(std::string_view name);

// A command line that asks for an image file (/D) runs the text restorer whatever
// KOVA_SYSTEM and the display say: the window restorer writes only drives. Otherwise
// KOVA_SYSTEM=os2 or dos decides (os2 even in a file without the window restorer, or on a
// platform that shows nothing: the caller then refuses or obeys); without it the window
// restorer when it is built and a display someone may look at is set, else the text
// restorer. An unknown KOVA_SYSTEM value gives no answer.
std::optional<RestorerChoice> ChooseRestorer(const char* system, bool windowRestorerBuilt,
                                             Display display, bool imageFileAsked);

// Whether KOVA_SYSTEM asks for the window restorer.
bool WindowRestorerAsked(const char* system);

// Exit codes of the start-up itself (the restorers' own codes lie elsewhere).
inline constexpr int UnknownSystemExit = 125;      // KOVA_SYSTEM names no restorer here
inline constexpr int WindowCannotStartExit = 126;  // KOVA_SYSTEM=os2, and no window can open

}  // namespace stub
