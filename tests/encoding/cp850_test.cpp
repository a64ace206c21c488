/*
 * Checks the code page 850 conversions in both directions, byte by byte and as UTF-8 text. The
 * byte table is tested on its own for being reversible, then compared with iconv's table where the
 * C library has one. The text tests build on the same mapping: all 256 bytes must survive a round
 * trip, and input that can't be mapped must be replaced and counted.
 */
#include "encoding/cp850.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>

namespace {

// The C library's own code page 850 table, as a second opinion.
char32_t SystemToUnicode(std::uint8_t byte) {
    iconv_t cd = ::iconv_open("UTF-32LE", "CP850");
    // 0xFFFFFFFF lies beyond the last Unicode code point, so a failure can't pass for a character.
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0xFFFFFFFF;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = 1, ol = 4;
    const std::size_t rc = ::iconv(cd, &ip, &il, &op, &ol);
    ::iconv_close(cd);
    // iconv counts ol down as it writes, so zero means exactly one four-byte character came out.
    if (rc == static_cast<std::size_t>(-1) || ol != 0) return 0xFFFFFFFF;
    // Puts the little-endian bytes together: 41 00 00 00 gives 0x41. The top byte is widened first
    // so that its shift can't reach a sign bit.
    return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
}

TEST(Cp850, EveryByteMapsToOneCharacterAndBack) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        const char32_t c = cp850::ToUnicode(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(seen.insert(c).second)
            << "byte " << b << " repeats U+" << std::hex << unsigned(c);
        EXPECT_EQ(cp850::FromUnicode(c), b) << b;
    }
}

TEST(Cp850, TableAgreesWithTheCLibrary) {
    if (SystemToUnicode('A') != U'A') GTEST_SKIP() << "iconv has no CP850 here";
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        EXPECT_EQ(unsigned(cp850::ToUnicode(byte)), unsigned(SystemToUnicode(byte)))
            << "byte 0x" << std::hex << b;
    }
}

TEST(Cp850, Utf8RoundTripOfAllBytes) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = cp850::ToUtf8(all);
    // Starts at a wrong value so that the check for 0 shows FromUtf8 really stores the count.
    std::size_t unmapped = 99;
    EXPECT_EQ(cp850::FromUtf8(utf8, '?', &unmapped), all);
    EXPECT_EQ(unmapped, 0u);
    EXPECT_EQ(cp850::ToUtf8("\x82t\x82 \xDB\r\n"), "\xC3\xA9t\xC3\xA9 \xE2\x96\x88\r\n");  // été █
}

TEST(Cp850, UnmappedAndInvalidInputIsReplacedAndCounted) {
    struct Row {
        const char* utf8;
        const char* cp850;
        std::size_t unmapped;
    };
    // A well-formed character costs one replacement however long it is, so the four-byte one
    // counts once, while the three bytes of the encoded surrogate count one each.
    const Row rows[] = {
        {"caf\xC3\xA9", "caf\x82", 0},
        {"\xE2\x82\xAC 5", "? 5", 1},  // euro sign: not in the code page
        {"a\xFF"
         "b",
         "a?b", 1},                      // not UTF-8
        {"\xC3", "?", 1},                // cut short
        {"\xC0\x80", "??", 2},           // overlong NUL
        {"\xED\xA0\x80", "???", 3},      // surrogate
        {"\xF0\x9F\x98\x80!", "?!", 1},  // outside the code page
    };
    for (const Row& row : rows) {
        std::size_t unmapped = 0;
        EXPECT_EQ(cp850::FromUtf8(row.utf8, '?', &unmapped), row.cp850) << row.utf8;
        EXPECT_EQ(unmapped, row.unmapped) << row.utf8;
    }
}

}  // namespace
