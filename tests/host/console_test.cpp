#include "platform/host/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(Console, ClosedDescriptorFails) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[1]);
    EXPECT_FALSE(WriteCp850(p[1], "x"));
    ::close(p[0]);
}

}  // namespace
}  // namespace host
