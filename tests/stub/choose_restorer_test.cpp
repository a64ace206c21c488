#include "stub/choose_restorer.h"

#include <gtest/gtest.h>

namespace {

using stub::Restorer;

TEST(ChooseRestorer, ImageFileThenSystemVariableThenDisplay) {
    struct Row {
        const char* system;
        bool windowBuilt;
        bool display;
        bool imageFile;
        bool answered;
        Restorer which;
        bool required;
    };
    const Row rows[] = {
        {nullptr, true, true, false, true, Restorer::Os2, false},
        {nullptr, true, false, false, true, Restorer::Dos, false},
        {nullptr, false, true, false, true, Restorer::Dos, false},
        {"", true, true, false, true, Restorer::Os2, false},
        {"dos", true, true, false, true, Restorer::Dos, false},
        {"DOS", true, false, false, true, Restorer::Dos, false},
        {"os2", true, false, false, true, Restorer::Os2, true},
        {"OS2", true, true, false, true, Restorer::Os2, true},
        {"os2", false, true, false, true, Restorer::Os2, true},  // asked for: the caller refuses
        {"windows", true, true, false, false, Restorer::Dos, false},
        {nullptr, true, true, true, true, Restorer::Dos, false},  // /D: the window writes no file
        {"os2", true, true, true, true, Restorer::Dos, false},
        {"windows", true, true, true, false, Restorer::Dos, false},
    };
    for (const Row& r : rows) {
        const auto choice = stub::ChooseRestorer(r.system, r.windowBuilt, r.display, r.imageFile);
        const std::string row = std::string(r.system ? r.system : "(unset)") +
                                " built=" + std::to_string(r.windowBuilt) +
                                " display=" + std::to_string(r.display) +
                                " image file=" + std::to_string(r.imageFile);
        ASSERT_EQ(choice.has_value(), r.answered) << row;
        if (!choice) continue;
        EXPECT_EQ(choice->Which, r.which) << row;
        EXPECT_EQ(choice->Required, r.required) << row;
    }
}

}  // namespace
