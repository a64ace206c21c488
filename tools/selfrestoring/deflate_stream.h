// The image's compressed stream: raw DEFLATE (no zlib or gzip wrapper), made
// with libdeflate, whose strongest level gives smaller streams than zlib's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

inline constexpr int StrongestDeflateLevel = 12;

// Compresses `input` into one raw DEFLATE stream at `level`, except that a
// run of one byte value of at least LongRunLength bytes is coded apart, in a
// block made for it (tools/deflate_run.h): the strong levels spend many
// times longer on such a run than on other data, and code it no smaller.
std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& input,
                                int level = StrongestDeflateLevel);

// A run this long leaves nothing but the run's byte in the 32 KB a match can
// reach back, so compressing it apart costs the data after it nothing.
inline constexpr std::size_t LongRunLength = 32768;

}  // namespace tools
