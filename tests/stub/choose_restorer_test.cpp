#include "stub/choose_restorer.h"

#include <gtest/gtest.h>

namespace {

using stub::Restorer;

TEST(ChooseRestorer, SystemVariableThenDisplay) {
    struct Row {
        const char* system;
        bool windowBuilt;
        bool display;
        std::optional<Restorer> expected;
    };
    const Row rows[] = {
        {nullptr, true, true, Restorer::Os2},
        {nullptr, true, false, Restorer::Dos},
        {nullptr, false, true, Restorer::Dos},
        {"", true, true, Restorer::Os2},
        {"dos", true, true, Restorer::Dos},
        {"DOS", true, false, Restorer::Dos},
        {"os2", true, false, Restorer::Os2},
        {"OS2", true, true, Restorer::Os2},
        {"os2", false, true, std::nullopt},  // asked for a window this file does not carry
        {"windows", true, true, std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(stub::ChooseRestorer(r.system, r.windowBuilt, r.display), r.expected)
            << (r.system ? r.system : "(unset)") << " built=" << r.windowBuilt
            << " display=" << r.display;
}

}  // namespace
