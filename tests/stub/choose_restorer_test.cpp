/*
 * Checks by table how the restorer is chosen. DisplayFrom turns three environment values into a
 * Display, and ChooseRestorer takes such a value along with the requested system, whether a window
 * is built in, and whether an image file is wanted. The second table sets the Display directly, so
 * a fault in one function does not disturb the other's test. Both get plain arguments, so no row
 * has to change the process environment.
 */
#include "stub/choose_restorer.h"

#include <gtest/gtest.h>

namespace {

using stub::Display;
using stub::Restorer;

TEST(ChooseRestorer, PlatformsThatShowNothingAreNoDisplay) {
    struct Row {
        const char* display;
        const char* wayland;
        const char* platform;
        Display expected;
    };
    // A null pointer stands for an unset variable, and an empty one counts the same. In a list one
    // showing platform is enough: "offscreen;xcb" shows, "minimal;offscreen" does not.
    const Row rows[] = {
        {nullptr, nullptr, nullptr, Display::None},
        {"", "", "", Display::None},
        {":0", nullptr, nullptr, Display::Shows},
        {nullptr, "wayland-0", nullptr, Display::Shows},
        // Qt's platform is what QT_QPA_PLATFORM says, whatever DISPLAY is.
        {":0", nullptr, "offscreen", Display::ShowsNothing},
        {nullptr, nullptr, "minimal", Display::ShowsNothing},
        {nullptr, nullptr, "offscreen:fontengine=freetype", Display::ShowsNothing},
        {nullptr, nullptr, "minimal;offscreen", Display::ShowsNothing},
        {nullptr, nullptr, "xcb", Display::Shows},
        {nullptr, nullptr, "offscreen;xcb", Display::Shows},
        {nullptr, nullptr, "vnc:size=800x600", Display::Shows},
    };
    for (const Row& r : rows)
        EXPECT_EQ(stub::DisplayFrom(r.display, r.wayland, r.platform), r.expected)
            << (r.display ? r.display : "-") << " " << (r.wayland ? r.wayland : "-") << " "
            << (r.platform ? r.platform : "-");
}

TEST(ChooseRestorer, ImageFileThenSystemVariableThenDisplay) {
    struct Row {
        const char* system;
        bool windowBuilt;
        Display display;
        bool imageFile;
        // False means that no choice comes back; the two fields after it are then not compared.
        bool answered;
        Restorer which;
        bool required;
    };
    // An unknown system gets no answer even with an image file, while a known one gives way to the
    // file: "os2" then yields Dos, not required.
    const Row rows[] = {
        {nullptr, true, Display::Shows, false, true, Restorer::Os2, false},
        {nullptr, true, Display::None, false, true, Restorer::Dos, false},
        {nullptr, false, Display::Shows, false, true, Restorer::Dos, false},
        {"", true, Display::Shows, false, true, Restorer::Os2, false},
        {"dos", true, Display::Shows, false, true, Restorer::Dos, false},
        {"DOS", true, Display::None, false, true, Restorer::Dos, false},
        {"os2", true, Display::None, false, true, Restorer::Os2, true},
        {"OS2", true, Display::Shows, false, true, Restorer::Os2, true},
        {"os2", false, Display::Shows, false, true, Restorer::Os2,
         true},  // asked for: the caller refuses
        {"windows", true, Display::Shows, false, false, Restorer::Dos, false},
        {nullptr, true, Display::Shows, true, true, Restorer::Dos,
         false},  // /D: the window writes no file
        {"os2", true, Display::Shows, true, true, Restorer::Dos, false},
        {"windows", true, Display::Shows, true, false, Restorer::Dos, false},
    };
    for (const Row& r : rows) {
        const auto choice = stub::ChooseRestorer(r.system, r.windowBuilt, r.display, r.imageFile);
        const std::string row = std::string(r.system ? r.system : "(unset)") +
                                " built=" + std::to_string(r.windowBuilt) +
                                " display=" + std::to_string(static_cast<int>(r.display)) +
                                " image file=" + std::to_string(r.imageFile);
        // Stops the test on a mismatch, so the choice is not read when it is empty.
        ASSERT_EQ(choice.has_value(), r.answered) << row;
        if (!choice) continue;
        EXPECT_EQ(choice->Which, r.which) << row;
        EXPECT_EQ(choice->Required, r.required) << row;
    }
}

}  // namespace
