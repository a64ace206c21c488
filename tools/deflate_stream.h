// The image's compressed stream: raw DEFLATE (no zlib or gzip wrapper), made
// with libdeflate, whose strongest level gives smaller streams than zlib's.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

inline constexpr int StrongestDeflateLevel = 12;

std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& input,
                                int level = StrongestDeflateLevel);

}  // namespace tools
