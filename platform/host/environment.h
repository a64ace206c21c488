// Environment lookup for the host services, replaceable in tests.
#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace host {

// The value of a variable, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

inline Environment ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

}  // namespace host
