// Faults files: failures injected into a drive's operations for tests, one rule a line:
//   OPERATION [c=N|*] [h=N|*] code=N [times=N|*] [skip=N]
// OPERATION: open close lock unlock removable presence getdefault getmedium getparams (either
// get) setparams0 setparams1 setparams2 setparams (any of the three) format write read, or *.
// c= and h= (cylinder, head; * or absent = any) apply to format, write and read only.
// code= is the nonzero return code the operation answers instead of being carried out.
// times= how often the rule fires (absent or * = every time); skip= matching calls to let
// through before it fires. Blank lines and lines starting with # are ignored. The first rule
// that matches and has not used up its times decides.
#pragma once

#include "platform/media/drive.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

struct FaultRule {
    std::string operation;                  // an operation name, a group name, or "*"
    std::optional<std::uint16_t> cylinder;  // none = any
    std::optional<std::uint16_t> head;
    Code code = 0;
    std::optional<std::uint32_t> times;  // none = unlimited
    std::uint32_t skip = 0;
    bool operator==(const FaultRule&) const = default;
};

// Parses a whole file's text; on failure gives nothing and "line N: ..." in error.
std::optional<std::vector<FaultRule>> ParseFaultRules(std::string_view text, std::string& error);
std::optional<std::vector<FaultRule>> LoadFaultsFile(const std::string& path, std::string& error);

// A drive whose operations answer the rules' codes where they match.
std::shared_ptr<Drive> ApplyFaults(std::shared_ptr<Drive> drive, std::vector<FaultRule> rules);

}  // namespace media
