#include "platform/host/key_reader.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

namespace host {
namespace {

// A reader that waits for keys that never come ends the test run instead of hanging it.
class KeyReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ::alarm(20); }
    void TearDown() override { ::alarm(0); }
};

void Send(int fd, std::string_view bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// CR, LF and CR LF each end one key or one line: the LF of a CR LF is no key and no line
// of its own, wherever the next read comes from.
TEST_F(KeyReaderTest, PipeGivesEveryByteAsAKeyAndLinesAsTyped) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    auto keys = CreateKeyReader(p[0]);
    EXPECT_FALSE(keys->KeyWaiting());
    constexpr char kScript[] = "b\x1b[A\0\x41\r\nline one\r\nP\rtwo\n\n";
    Send(p[1], std::string_view(kScript, sizeof kScript - 1));
    ::close(p[1]);  // the whole script is typed ahead; a reader that wants more sees the end
    EXPECT_TRUE(keys->KeyWaiting());
    const Key expected[] = {{'b', 0x30},  {0x1B, 0x01}, {'[', 0x1A}, {'A', 0x1E},
                            {0x00, 0x00}, {'A', 0x1E},  {'\r', 0x1C}};
    for (const Key& k : expected) {
        auto got = keys->ReadKey();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, k) << int(k.ascii);
    }
    keys->DiscardPending();  // scripted keys are kept
    EXPECT_EQ(keys->ReadLine(), "line one");
    EXPECT_EQ(keys->ReadLine(), "P");
    EXPECT_EQ(keys->ReadLine(), "two");
    EXPECT_EQ(keys->ReadKey(), (Key{'\r', 0x1C}));  // a LF alone is Enter
    EXPECT_EQ(keys->ReadKey(), std::nullopt);
    EXPECT_EQ(keys->ReadLine(), std::nullopt);
    ::close(p[0]);
}

TEST_F(KeyReaderTest, TerminalInRawModeWithPcScanCodes) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    {
        auto keys = CreateKeyReader(slave);
        termios t{};
        ASSERT_EQ(::tcgetattr(slave, &t), 0);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_TRUE(t.c_lflag & ISIG);  // Ctrl-C still interrupts

        Send(master, "x\x1b[D\x7f\r");
        EXPECT_EQ(keys->ReadKey(), (Key{'x', 0x2D}));
        EXPECT_EQ(keys->ReadKey(), (Key{0, 0x4B}));
        EXPECT_EQ(keys->ReadKey(), (Key{0x08, 0x0E}));
        EXPECT_EQ(keys->ReadKey(), (Key{0x0D, 0x1C}));
        Send(master, "\x1b");
        EXPECT_EQ(keys->ReadKey(), (Key{0x1B, 0x01}));  // alone once the wait is over
        Send(master, "\x1b[18~");
        EXPECT_EQ(keys->ReadKey(), (Key{0, 0x41}));

        // A line is typed in raw mode too: echoed here, Backspace takes back a whole UTF-8
        // character, an arrow key is left out, and the LF of CR LF answers no later key.
        Send(master, "ab\xC3\xA9\x7f\x1b[Dc\r\n");
        EXPECT_EQ(keys->ReadLine(), "abc");
        ASSERT_EQ(::tcgetattr(slave, &t), 0);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        Send(master, "y");
        EXPECT_EQ(keys->ReadKey(), (Key{'y', 0x15}));
        char echo[64] = {};
        const ssize_t n = ::read(master, echo, sizeof echo);
        EXPECT_EQ(std::string_view(echo, n > 0 ? static_cast<std::size_t>(n) : 0),
                  "ab\xC3\xA9\b \bc\r\n");
    }
    termios restored{};
    ASSERT_EQ(::tcgetattr(slave, &restored), 0);
    EXPECT_TRUE(restored.c_lflag & ICANON);
    EXPECT_TRUE(restored.c_lflag & ECHO);
    ::close(master);
    ::close(slave);
}

}  // namespace
}  // namespace host
