// The restorer program that heads every self-restoring file, and its slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The stub beside the running kova (its own directory, then ../stub/ as the
// build tree lays it out); throws ToolError(ExitInput) when there is none.
std::string DefaultStubPath();

struct PreparedStub {
    std::vector<uint8_t> Prefix;  // the stub with its slot written, zero-filled to ImageOffset
    uint32_t ImageOffset = 0;
    uint32_t BaseOffset = 0;
};

// Reads the stub, finds its one slot and writes ImageOffset (its size rounded
// up to 512) and the password base offset into it.
PreparedStub PrepareStub(const std::string& path);

}  // namespace tools
