// Code page 850 <-> Unicode and UTF-8. Depends on nothing but the standard library.
// Bytes 0x00..0x7F are ASCII (control characters included); 0x80..0xFF follow IBM's table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp850 {

char32_t ToUnicode(std::uint8_t byte);
std::optional<std::uint8_t> FromUnicode(char32_t c);

std::string ToUtf8(std::string_view cp850Text);
// Characters without a code page 850 byte, and bytes that are not valid UTF-8, become
// `replacement`; `unmapped` (when given) counts them.
std::string FromUtf8(std::string_view utf8, char replacement = '?',
                     std::size_t* unmapped = nullptr);

}  // namespace cp850
