// The window system's start: the one place where its Qt application is made. As a display
// driver's entry, it is one call whose answer the caller checks; nothing outside this folder
// sees Qt.
#pragma once

#include <string>

namespace pmwin {

struct WindowSystemStart {
    bool Started = false;
    std::string Platform;  // when started: Qt's platform ("xcb", "wayland", "offscreen")
    std::string WhyNot;    // when not: the reason, in a few words
};

// Brings the window system up on the process's main thread, with no command line for Qt to
// interpret; once up, a second call answers the same. Qt cannot come back from a platform it
// fails to load: `failed` is then told why (Qt's first complaint about its platform, "could
// not connect to display :93", rather than the fatal message that follows) and the process
// ends with `failureExit`, before anything else has run.
WindowSystemStart StartWindowSystem(void (*failed)(const std::string& why), int failureExit);

// The application itself, made without that care where none exists yet (a program that
// calls WinInitialize first); the window thread's start uses it.
void MakeApplication();

}  // namespace pmwin
