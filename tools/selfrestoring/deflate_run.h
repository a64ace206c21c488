// A run of one byte value as a whole raw DEFLATE stream of one block: the
// byte once, then copies of the byte before it, 258 bytes each. Its codes
// are made for the run alone (two bits a copy), so a run costs less than a
// general compressor's blocks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

// `length` is at least 1.
std::vector<uint8_t> DeflateRun(uint8_t value, std::size_t length);

}  // namespace tools
