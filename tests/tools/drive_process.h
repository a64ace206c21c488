// kova's drive commands in a subprocess with drive letters of their own.
#pragma once

#include <string>
#include <vector>

#include "tests/tools/kova_process.h"

namespace kovatest {

// Runs kova with `env` ("NAME=VALUE") added to the test's environment.
RunResult RunKovaWith(const std::vector<std::string>& env, const std::vector<std::string>& args);

// The lines of a media log that start with `operation` ("format", "read", ...).
int CountLogLines(const std::string& logPath, const std::string& operation);

}  // namespace kovatest
