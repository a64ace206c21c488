// Options of one kova command: "--name VALUE", "--name=VALUE", "-x VALUE",
// flags, and the operands; "--" ends the options.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tools {

struct OptionRules {
    std::set<std::string> WithValue;  // long names, without "--"
    std::set<std::string> Flags;
    std::map<char, std::string> Short;  // short letter -> long name
};

class ParsedOptions {
public:
    std::optional<std::string> Value(const std::string& name) const;
    bool Flag(const std::string& name) const { return flags_.count(name) != 0; }
    const std::vector<std::string>& Operands() const { return operands_; }

private:
    friend ParsedOptions ParseOptions(const std::string&, const std::vector<std::string>&,
                                      const OptionRules&);
    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
    std::vector<std::string> operands_;
};

// Throws ToolError(ExitUsage) for an unknown or repeated option or a missing
// value; the message points to `command`'s help ("see kova build --help").
ParsedOptions ParseOptions(const std::string& command, const std::vector<std::string>& args,
                           const OptionRules& rules);

}  // namespace tools
