#include "platform/host/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace host {
namespace {

TEST(Console, WritesCodePage850AsUtf8) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_TRUE(WriteCp850(p[1], "\r098 percent copied\n\x82t\x82 \x9C\b"));
    ::close(p[1]);
    char buffer[64];
    const ssize_t n = ::read(p[0], buffer, sizeof buffer);
    ::close(p[0]);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)),
              "\r098 percent copied\n\xC3\xA9t\xC3\xA9 \xC2\xA3\b");
}

// A text longer than one conversion piece, with characters of two and three
// UTF-8 bytes on both sides of the piece boundaries, comes out whole.
TEST(Console, LongTextsComeOutWhole) {
    std::string text, expected;
    for (int i = 0; i < 700; ++i) {
        text += (i % 3 == 0) ? '\x82' : (i % 3 == 1) ? '\xC4' : 'x';  // e-acute, box line, x
        expected += (i % 3 == 0) ? "\xC3\xA9" : (i % 3 == 1) ? "\xE2\x94\x80" : "x";
    }
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_TRUE(WriteCp850(p[1], text));
    ::close(p[1]);
    std::string got;
    char buffer[512];
    for (ssize_t n; (n = ::read(p[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(p[0]);
    EXPECT_EQ(got, expected);
}

TEST(Console, ClosedDescriptorFails) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[1]);
    EXPECT_FALSE(WriteCp850(p[1], "x"));
    ::close(p[0]);
}

}  // namespace
}  // namespace host
