/*
 * Reads fault rules from text and wraps a drive so that chosen operations fail with a given code.
 * Text is cut into lines, each line into words, and the words fill one rule; the first bad line
 * gives up the whole parse. The wrapping drive asks its rules before each operation it overrides
 * and passes the call to the inner drive when none fires. The rules carry their own countdowns, so
 * the outcome depends on the order of rules and on the calls made so far.
 */
#include "platform/media/faults_file.h"

#include "platform/media/forwarding_drive.h"
#include "platform/media/small_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>

namespace media {
namespace {

// Spellings accepted as the first word of a rule. The names written out here include the groups
// getparams and setparams, which OperationMatches expands; a new group needs an entry here and a
// case there.
constexpr std::array<std::string_view, 18> kOperations = {op::kOpen,
                                                          op::kClose,
                                                          op::kLock,
                                                          op::kUnlock,
                                                          op::kRemovable,
                                                          op::kPresence,
                                                          op::kGetDefault,
                                                          op::kGetMedium,
                                                          "getparams",
                                                          "setparams0",
                                                          "setparams1",
                                                          "setparams2",
                                                          "setparams",
                                                          op::kFormat,
                                                          op::kWrite,
                                                          op::kRead,
                                                          "*",
                                                          ""};

// "*" passes too, since it covers the track operations; a c= or h= on it then keeps it from
// matching calls that have no cylinder or head.
bool IsTrackOperation(std::string_view name) {
    return name == op::kFormat || name == op::kWrite || name == op::kRead || name == "*";
}

// The whole text must be the number: "80x" fails because parsing stops at the x, an empty text
// fails, and 70000 fails for a 16-bit field instead of wrapping.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// Takes the next word off the front of `line`; false when none is left.
bool NextWord(std::string_view& line, std::string& word) {
    constexpr std::string_view kBlanks = " \t\r\v\f";
    const auto start = line.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return false;
    line.remove_prefix(start);
    // A word that runs to the end of the line gives npos, which is cut to the line's size so that
    // remove_prefix below stays in range.
    const auto end = std::min(line.find_first_of(kBlanks), line.size());
    word.assign(line.substr(0, end));
    line.remove_prefix(end);
    return true;
}

// Keys may come in any order, and a repeated key overwrites the earlier one. The operation has to
// be read first because c= and h= are checked against it.
std::optional<FaultRule> ParseRule(std::string_view line, std::string& error) {
    std::string word;
    NextWord(line, word);
    FaultRule rule;
    bool known = false;
    // Empty names are skipped, so a line that yields no word, such as a lone form feed, is
    // reported as an unknown operation.
    for (std::string_view name : kOperations) known = known || (!name.empty() && name == word);
    if (!known) {
        error = "unknown operation '" + word + "'";
        return std::nullopt;
    }
    rule.operation = word;
    bool haveCode = false;
    while (NextWord(line, word)) {
        const auto eq = word.find('=');
        // This also rejects a remark after a rule: a "#" standing as its own word has no "=".
        if (eq == std::string::npos) {
            error = "expected KEY=VALUE, got '" + word + "'";
            return std::nullopt;
        }
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        bool ok = true;
        if (key == "c" || key == "h") {
            if (!IsTrackOperation(rule.operation)) {
                error = "c= and h= apply to format, write and read only";
                return std::nullopt;
            }
            std::optional<std::uint16_t>& where = key == "c" ? rule.cylinder : rule.head;
            std::uint16_t n = 0;
            if (value == "*") {
                where.reset();
            } else if ((ok = ParseNumber(value, n))) {
                where = n;
            }
        } else if (key == "code") {
            // Zero is refused because Fault uses it to say that no rule fired.
            ok = ParseNumber(value, rule.code) && rule.code != 0;
            haveCode = true;
        } else if (key == "times") {
            std::uint32_t n = 0;
            if (value == "*") {
                // No count means unlimited, which differs from a count of 0: that is how Fault
                // marks a rule as used up, so times=0 is refused below.
                rule.times.reset();
            } else if ((ok = ParseNumber(value, n) && n > 0)) {
                rule.times = n;
            }
        } else if (key == "skip") {
            ok = ParseNumber(value, rule.skip);
        } else {
            error = "unknown key '" + key + "'";
            return std::nullopt;
        }
        if (!ok) {
            error = "bad value in '" + word + "'";
            return std::nullopt;
        }
    }
    if (!haveCode) {
        error = "missing code=N";
        return std::nullopt;
    }
    return rule;
}

// Both sides are names: the rule's may be a group, the operation's is that of the actual call. The
// setparams group goes by prefix, so it takes in each numbered form.
bool OperationMatches(std::string_view rule, std::string_view operation) {
    if (rule == "*" || rule == operation) return true;
    if (rule == "getparams") return operation == op::kGetDefault || operation == op::kGetMedium;
    if (rule == "setparams") return operation.starts_with("setparams");
    return false;
}

// A call that a rule answers never reaches the inner drive: a faulted close leaves it unclosed,
// and faulted queries and reads leave the caller's output untouched.
class FaultingDrive final : public ForwardingDrive {
public:
    FaultingDrive(std::shared_ptr<Drive> inner, std::vector<FaultRule> rules)
        : ForwardingDrive(std::move(inner)), rules_(std::move(rules)) {}

    Code Open() override {
        if (const Code c = Fault(op::kOpen)) return c;
        return inner().Open();
    }
    Code Close() override {
        if (const Code c = Fault(op::kClose)) return c;
        return inner().Close();
    }
    Code Lock() override {
        if (const Code c = Fault(op::kLock)) return c;
        return inner().Lock();
    }
    Code Unlock() override {
        if (const Code c = Fault(op::kUnlock)) return c;
        return inner().Unlock();
    }
    Code QueryRemovable(bool& removable) override {
        if (const Code c = Fault(op::kRemovable)) return c;
        return inner().QueryRemovable(removable);
    }
    Code QueryPresence() override {
        if (const Code c = Fault(op::kPresence)) return c;
        return inner().QueryPresence();
    }
    Code GetDefaultParams(DriveParams& out) override {
        if (const Code c = Fault(op::kGetDefault)) return c;
        return inner().GetDefaultParams(out);
    }
    Code GetMediumParams(DriveParams& out) override {
        if (const Code c = Fault(op::kGetMedium)) return c;
        return inner().GetMediumParams(out);
    }
    Code SetParams(SetCommand command, const DriveParams& params) override {
        if (const Code c = Fault(op::SetParamsName(command))) return c;
        return inner().SetParams(command, params);
    }
    Code FormatTrack(std::uint16_t cylinder, std::uint16_t head,
                     std::span<const SectorId> sectors) override {
        if (const Code c = Fault(op::kFormat, cylinder, head)) return c;
        return inner().FormatTrack(cylinder, head, sectors);
    }
    Code WriteTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                    std::uint16_t count, std::span<const std::uint8_t> data) override {
        if (const Code c = Fault(op::kWrite, cylinder, head)) return c;
        return inner().WriteTrack(cylinder, head, firstSector, count, data);
    }
    Code ReadTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                   std::uint16_t count, std::span<std::uint8_t> data) override {
        if (const Code c = Fault(op::kRead, cylinder, head)) return c;
        return inner().ReadTrack(cylinder, head, firstSector, count, data);
    }

private:
    // The code of the first rule that fires for this call, or 0 to carry the call out.
    Code Fault(std::string_view operation, std::optional<std::uint16_t> cylinder = std::nullopt,
               std::optional<std::uint16_t> head = std::nullopt) {
        // Held while rules are matched and counted, and released before the inner drive is called,
        // so a slow transfer does not block other callers here.
        std::lock_guard lock(mutex_);
        for (FaultRule& rule : rules_) {
            if (!OperationMatches(rule.operation, operation)) continue;
            // A call without a cylinder compares unequal to a set one: "* c=5 code=23" fires for a
            // read on cylinder 5 but not for an open.
            if (rule.cylinder && rule.cylinder != cylinder) continue;
            if (rule.head && rule.head != head) continue;
            // A used-up rule steps aside, so a later rule for the same operation can take over.
            if (rule.times && *rule.times == 0) continue;
            // With skip=1 times=2, the first matching call passes this rule, the second and third
            // fail, and the fourth passes again. A skipped call still goes on to the later rules,
            // which may fire or count it themselves; rules after one that fires do not see the
            // call.
            if (rule.skip > 0) {
                --rule.skip;
                continue;
            }
            if (rule.times) --*rule.times;
            return rule.code;
        }
        return code::kOk;
    }

    std::mutex mutex_;
    // Kept in file order, which sets precedence. The countdowns are changed in place and run on
    // across Close and Open.
    std::vector<FaultRule> rules_;
};

}  // namespace

std::optional<std::vector<FaultRule>> ParseFaultRules(std::string_view text, std::string& error) {
    std::vector<FaultRule> rules;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The npos case needs its own branch: npos + 1 wraps to 0, and the loop would take the
        // same last line forever.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Counted before blank lines and remarks are dropped, so the number in an error is the
        // line's place in the file.
        ++lineNumber;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#') continue;
        std::string why;
        std::optional<FaultRule> rule = ParseRule(line, why);
        if (!rule) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        }
        rules.push_back(std::move(*rule));
    }
    // Text without rules gives an empty list, which is a success and not the failure value.
    return rules;
}

std::optional<std::vector<FaultRule>> LoadFaultsFile(const std::string& path, std::string& error) {
    const std::optional<std::string> text = ReadSmallFile(path);
    if (!text) {
        error = "cannot read faults file " + path;
        return std::nullopt;
    }
    std::string why;
    auto rules = ParseFaultRules(*text, why);
    if (!rules) error = path + ": " + why;
    return rules;
}

// With no rules the same drive comes back unwrapped. Otherwise the wrapper owns its copy of the
// rules, so two drives given the same list count down separately.
std::shared_ptr<Drive> ApplyFaults(std::shared_ptr<Drive> drive, std::vector<FaultRule> rules) {
    if (rules.empty()) return drive;
    return std::make_shared<FaultingDrive>(std::move(drive), std::move(rules));
}

}  // namespace media
