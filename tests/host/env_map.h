// A fixed environment for host tests.
#pragma once

#include "platform/host/environment.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/temp_dir.h"

namespace host::testing {

inline Environment EnvOf(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// A name in a scratch folder of this run, removed with what the tests left in
// it when the program ends.
inline std::string TempPath(const std::string& name) {
    static const kovatest::TempDir dir;
    return dir.Path(name);
}

}  // namespace host::testing
