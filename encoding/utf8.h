// UTF-8 encoding and decoding, shared by every place that reads text from users or images.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace encoding {

// Decodes the sequence at `at` into `c`; returns its length, or 0 when it is not
// well-formed UTF-8 (truncated, overlong, a surrogate or beyond U+10FFFF).
std::size_t DecodeUtf8(std::string_view s, std::size_t at, char32_t& c);

// Appends the UTF-8 form of the code point `c` (at most U+10FFFF) to `out`.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace encoding
