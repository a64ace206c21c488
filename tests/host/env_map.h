// A fixed environment for host tests.
#pragma once

#include "platform/host/environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

namespace host::testing {

inline Environment EnvOf(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

inline std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "kova-host-" + std::to_string(::getpid()) + "-" + name;
}

}  // namespace host::testing
