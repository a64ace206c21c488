// The format check that the restorers and the builder share, and the
// formatter behind it.
//
// Input: a byte choosing the conversions a caller states, then the format.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "image/message_table.h"

namespace {

// The kinds the restorers state for their format entries, and a few more.
const char* const Kinds[] = {"", "s", "ss", "sss", "sXX", "u", "X", "su"};
constexpr std::size_t KindCount = sizeof Kinds / sizeof Kinds[0];

// Formats with arguments of the stated kinds; 'u' takes unsigned long.
int Format(char* out, std::size_t size, const char* format, const char* kinds) {
    const char* text = "A:";
    const unsigned hex = 0x58A7;
    const unsigned long number = 1474560;
    const std::string k = kinds;
    if (k == "") return image::FormatImageText(out, size, format, kinds);
    if (k == "s") return image::FormatImageText(out, size, format, kinds, text);
    if (k == "ss") return image::FormatImageText(out, size, format, kinds, text, text);
    if (k == "sss") return image::FormatImageText(out, size, format, kinds, text, text, text);
    if (k == "sXX") return image::FormatImageText(out, size, format, kinds, text, hex, hex);
    if (k == "u") return image::FormatImageText(out, size, format, kinds, number);
    if (k == "X") return image::FormatImageText(out, size, format, kinds, hex);
    return image::FormatImageText(out, size, format, kinds, text, number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const char* kinds = Kinds[data[0] % KindCount];
    const std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* f = format.c_str();  // up to the first NUL, as an image text ends
    const std::size_t formatLength = std::strlen(f);
    const bool usable = image::FormatHasConversions(f, kinds);

    char small[16];
    char out[4096];
    const int n = Format(out, sizeof out, f, kinds);
    Format(small, sizeof small, f, kinds);
    if (std::strlen(small) >= sizeof small) fuzz::OracleFailed("the output is not NUL-terminated");
    if (n < 0) return 0;
    if (!usable) {
        // An unusable text is copied as it stands.
        const std::size_t kept = std::min(formatLength, sizeof out - 1);
        if (static_cast<std::size_t>(n) != kept || std::strncmp(out, f, kept) != 0)
            fuzz::OracleFailed("an unusable format was not copied as it stands");
        return 0;
    }
    // A usable one grows by at most the bounded width of each conversion.
    const std::size_t bound = formatLength + std::strlen(kinds) * (image::MaxFormatWidth + 24);
    if (static_cast<std::size_t>(n) > bound)
        fuzz::OracleFailed("a usable format gives " + std::to_string(n) + " bytes, more than " +
                           std::to_string(bound));
    return 0;
}
