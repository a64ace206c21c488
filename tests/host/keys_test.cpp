/*
 * Checks how typed characters and terminal byte sequences become PC keys, each a pair of character
 * and scan code. One table covers plain characters; another covers the decoder, whose answer gives
 * both the key and the number of bytes it used. A used count of zero means that more bytes are
 * awaited, and the last test shows how the final flag ends that wait.
 */
#include "platform/host/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

Decoded Decode(const std::string& s, bool final) {
    const std::vector<std::uint8_t> bytes(s.begin(), s.end());
    return DecodeTerminalKey(bytes, final);
}

TEST(Keys, ScanCodesOfTypedCharacters) {
    const std::pair<char, std::uint8_t> rows[] = {
        {'a', 0x1E},  {'A', 0x1E},  {'z', 0x2C},    {'q', 0x10}, {'p', 0x19},  {'m', 0x32},
        {'1', 0x02},  {'0', 0x0B},  {'!', 0x02},    {')', 0x0B}, {'-', 0x0C},  {'=', 0x0D},
        {'[', 0x1A},  {';', 0x27},  {'\'', 0x28},   {'`', 0x29}, {'\\', 0x2B}, {',', 0x33},
        {'.', 0x34},  {'/', 0x35},  {'?', 0x35},    {' ', 0x39}, {'\r', 0x1C}, {'\x1b', 0x01},
        {'\b', 0x0E}, {'\t', 0x0F}, {'\x03', 0x2E},  // Ctrl-C is the C key
    };
    // Characters that share a key share a code, whatever the shift state: 1 and ! both give 0x02.
    for (auto [c, scan] : rows) {
        EXPECT_EQ(ScanCodeOf(static_cast<std::uint8_t>(c)), scan) << "'" << c << "'";
    }
}

TEST(Keys, TerminalSequencesBecomeExtendedKeys) {
    struct Row {
        const char* bytes;
        Key key;
        std::size_t used;
    };
    // An extended key has character 0 and is told by its scan code alone. The row ending in xyz
    // uses 3 bytes, so those letters stay for the next call.
    const Row rows[] = {
        {"a", {'a', 0x1E}, 1},       {"\x7f", {0x08, 0x0E}, 1},
        {"\r", {0x0D, 0x1C}, 1},     {"\x1b[A", {0, 0x48}, 3},
        {"\x1b[B", {0, 0x50}, 3},    {"\x1b[C", {0, 0x4D}, 3},
        {"\x1b[D", {0, 0x4B}, 3},    {"\x1bOD", {0, 0x4B}, 3},
        {"\x1b[H", {0, 0x47}, 3},    {"\x1b[F", {0, 0x4F}, 3},
        {"\x1b[2~", {0, 0x52}, 4},   {"\x1b[3~", {0, 0x53}, 4},
        {"\x1b[5~", {0, 0x49}, 4},   {"\x1b[6~", {0, 0x51}, 4},
        {"\x1bOP", {0, 0x3B}, 3},    {"\x1bOS", {0, 0x3E}, 3},
        {"\x1b[15~", {0, 0x3F}, 5},  {"\x1b[18~", {0, 0x41}, 5},  // F7
        {"\x1b[21~", {0, 0x44}, 5},                               // F10
        {"\x1b[24~", {0, 0x86}, 5},                               // F12
        {"\x1b[1;5A", {0, 0x48}, 6}, {"\x1b[Axyz", {0, 0x48}, 3},
        {"\x1b[99~", {0, 0}, 5},     // no PC key: dropped whole
        {"\x1bx", {0x1B, 0x01}, 1},  // ESC, then x on its own
    };
    for (const Row& row : rows) {
        const Decoded d = Decode(row.bytes, false);
        // Leaves out the first byte, so that an ESC does not reach the terminal showing the
        // message.
        EXPECT_EQ(d.key, row.key) << row.bytes + 1;
        EXPECT_EQ(d.used, row.used) << row.bytes + 1;
    }
}

TEST(Keys, UnfinishedSequencesWaitUnlessNothingMoreComes) {
    EXPECT_EQ(Decode("\x1b", false).used, 0u);
    EXPECT_EQ(Decode("\x1b[", false).used, 0u);
    EXPECT_EQ(Decode("\x1b[1", false).used, 0u);
    const Decoded esc = Decode("\x1b", true);
    EXPECT_EQ(esc.key, (Key{0x1B, 0x01}));
    EXPECT_EQ(esc.used, 1u);
    // All three bytes go, or [ and 1 would be read next as typed characters.
    EXPECT_EQ(Decode("\x1b[1", true).used, 3u);
    EXPECT_EQ(Decode("", true).used, 0u);
}

}  // namespace
}  // namespace host
