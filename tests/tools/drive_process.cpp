/*
 * Runs kova through env and counts log lines by their first word.
 */
#include "tests/tools/drive_process.h"

#include <fstream>

namespace kovatest {

RunResult RunKovaWith(const std::vector<std::string>& env, const std::vector<std::string>& args) {
    std::vector<std::string> all = env;
    // The program must follow the assignments, as env runs the first operand without an equals
    // sign.
    all.push_back(KOVA_BINARY);
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("env", all);
}

int CountLogLines(const std::string& logPath, const std::string& operation) {
    std::ifstream in(logPath);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(operation + " ", 0) == 0) ++count;
    return count;
}

}  // namespace kovatest
