// Joins raw DEFLATE streams into one: each stream's blocks follow the last
// bit of the one before, and only the last stream's last block keeps its
// final mark. The joined stream inflates to the streams' contents one after
// another; a match never reaches back across a join, since each stream was
// made alone. A stream with a stored block, whose bytes must start on a
// byte of the joined stream, is put after an empty stored block where the
// stream before ends inside a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

class DeflateJoiner {
public:
    // Appends one complete raw DEFLATE stream; `last` keeps its final mark. A
    // stream that is both the first and the last is taken as it is.
    // Throws ToolError(ExitOutput) when the bytes are not one whole stream.
    void Append(const uint8_t* stream, std::size_t size, bool last);

    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    void AlignWithEmptyStoredBlock();
    void AppendBits(const uint8_t* bits, uint64_t count);

    std::vector<uint8_t> bytes_;
    uint64_t bitCount_ = 0;
};

}  // namespace tools
