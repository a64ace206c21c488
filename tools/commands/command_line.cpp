/*
 * Sorts a command's arguments into options with values, flags and operands, as its OptionRules
 * say. ParseOptions makes one pass from left to right, brings short options to their long names
 * and fills a ParsedOptions, which the command then asks by long name. A usage error throws, so no
 * partly filled result is returned.
 */
#include "tools/commands/command_line.h"

#include "tools/output/tool_error.h"

namespace tools {

std::optional<std::string> ParsedOptions::Value(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

ParsedOptions ParseOptions(const std::string& command, const std::vector<std::string>& args,
                           const OptionRules& rules) {
    ParsedOptions parsed;
    const std::string hint = " (see " + command + " --help)";
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is shorter than 2 and so an operand, which lets commands take it for standard
        // input.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.operands_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name;
        std::optional<std::string> inlineValue;
        if (arg[1] == '-') {
            name = arg.substr(2);
            const std::size_t equals = name.find('=');
            // Cuts at the first "=", so --label=a=b has the value a=b.
            if (equals != std::string::npos) {
                inlineValue = name.substr(equals + 1);
                name = name.substr(0, equals);
            }
        } else {
            const auto it = rules.Short.find(arg[1]);
            if (it == rules.Short.end()) throw ToolError(ExitUsage, "unknown option " + arg + hint);
            name = it->second;
            // -oOUT has the value OUT, and -qh is refused as a flag with a value, not read as two
            // flags.
            if (arg.size() > 2) inlineValue = arg.substr(2);
        }
        if (rules.Flags.count(name)) {
            if (inlineValue) throw ToolError(ExitUsage, "--" + name + " takes no value" + hint);
            parsed.flags_.insert(name);
            continue;
        }
        if (!rules.WithValue.count(name))
            throw ToolError(ExitUsage, "unknown option " + arg + hint);
        if (parsed.values_.count(name)) throw ToolError(ExitUsage, "--" + name + " is given twice");
        if (!inlineValue) {
            if (i + 1 >= args.size())
                throw ToolError(ExitUsage, "--" + name + " needs a value" + hint);
            inlineValue = args[++i];
        }
        parsed.values_[name] = *inlineValue;
    }
    return parsed;
}

}  // namespace tools
