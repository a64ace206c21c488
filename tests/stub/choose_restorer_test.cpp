#include "stub/choose_restorer.h"

#include <gtest/gtest.h>

namespace {

using stub::Restorer;

TEST(ChooseRestorer, SystemVariableThenDisplay) {
    struct Row {
        const char* system;
        bool windowBuilt;
        bool display;
        bool answered;
        Restorer which;
        bool required;
    };
    const Row rows[] = {
        {nullptr, true, true, true, Restorer::Os2, false},
        {nullptr, true, false, true, Restorer::Dos, false},
        {nullptr, false, true, true, Restorer::Dos, false},
        {"", true, true, true, Restorer::Os2, false},
        {"dos", true, true, true, Restorer::Dos, false},
        {"DOS", true, false, true, Restorer::Dos, false},
        {"os2", true, false, true, Restorer::Os2, true},
        {"OS2", true, true, true, Restorer::Os2, true},
        {"os2", false, true, true, Restorer::Os2, true},  // asked for: the caller refuses
        {"windows", true, true, false, Restorer::Dos, false},
    };
    for (const Row& r : rows) {
        const auto choice = stub::ChooseRestorer(r.system, r.windowBuilt, r.display);
        const std::string row = std::string(r.system ? r.system : "(unset)") +
                                " built=" + std::to_string(r.windowBuilt) +
                                " display=" + std::to_string(r.display);
        ASSERT_EQ(choice.has_value(), r.answered) << row;
        if (!choice) continue;
        EXPECT_EQ(choice->Which, r.which) << row;
        EXPECT_EQ(choice->Required, r.required) << row;
    }
}

}  // namespace
