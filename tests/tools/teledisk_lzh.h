// TeleDisk's "advanced compression" for the tests: the LZSS and adaptive
// Huffman coding (LZHUF) of everything after the 12-byte header, which then
// starts with "td" instead of "TD". libdsk only reads it, so the tests make
// their own.
#pragma once

#include <cstdint>
#include <vector>

namespace kovatest {

// `plain` (a TeleDisk file with "TD") as an advanced-compression one. The
// coder sends literals only, which every LZHUF decoder reads; the adaptive
// Huffman model, which decides every bit, is the whole of the format.
std::vector<uint8_t> TelediskAdvanced(const std::vector<uint8_t>& plain);

}  // namespace kovatest
