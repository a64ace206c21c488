/*
 * Checks the tone sinks: the file recorder, the silent one, the terminal bell and the speaker
 * behind an input device, and how KOVA_TONES chooses among them. A sink is driven by Play, which
 * takes the tone's time, or by the pair Start and Stop. The results are read from the far end: a
 * file, a counter, a pseudo-terminal or a uinput device. Tests that need a pseudo-terminal or
 * /dev/uinput skip themselves where it cannot be opened.
 */
#include "platform/host/tones.h"

#include "tests/host/env_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace host {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Tones, KovaTonesRecordsEachToneAsItIsGiven) {
    const std::string path = testing::TempPath("tones");
    ::unlink(path.c_str());
    auto tones = CreateToneSink(testing::EnvOf({{"KOVA_TONES", path}}), CreateSpeakerTones);
    tones->Play(100, 100);
    tones->Play(200, 100);
    tones->Play(50, 300);
    // Read while the sink is still alive, so a line held in a buffer until destruction would be
    // missed.
    EXPECT_EQ(ReadAll(path), "100 100\n200 100\n50 300\n");
    ::unlink(path.c_str());
}

TEST(Tones, GatedToneRecordsItsFrequencyAndTheTimeItSounded) {
    const std::string path = testing::TempPath("gated");
    ::unlink(path.c_str());
    auto tones = CreateToneRecorder(path);
    tones->Stop();  // not sounding: nothing to record
    tones->Start(224);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    tones->Stop();
    std::istringstream line(ReadAll(path));
    unsigned hz = 0, ms = 0;
    ASSERT_TRUE(line >> hz >> ms);
    EXPECT_EQ(hz, 224u);
    // Only a lower bound, since a sleep may last longer than asked but not shorter.
    EXPECT_GE(ms, 30u);
    std::string rest;
    EXPECT_FALSE(line >> rest);  // one line only
    ::unlink(path.c_str());
}

// A device that counts the tones it is given, to see which sink CreateToneSink chose.
int deviceTones = 0;
class CountingTones final : public ToneSink {
public:
    void Play(std::uint32_t, std::uint32_t) override { ++deviceTones; }
    void Start(std::uint32_t) override {}
    void Stop() override {}
};
std::unique_ptr<ToneSink> CountingDevice() { return std::make_unique<CountingTones>(); }
// A null sink tells CreateToneSink that there is no device.
std::unique_ptr<ToneSink> NoDevice() { return nullptr; }

using Clock = std::chrono::steady_clock;
// The steady clock does not follow changes of the system time. The cast rounds down, so 39.9 ms
// counts as 39.
long MillisecondsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(Tones, TheDeviceSoundsUnlessKovaTonesSaysOtherwise) {
    // The counter is global and would carry over when the test is repeated in one process.
    deviceTones = 0;
    CreateToneSink(testing::EnvOf({}), CountingDevice)->Play(100, 100);
    EXPECT_EQ(deviceTones, 1);

    // off: silent, in the tone's time, and no file named "off" appears.
    const auto start = Clock::now();
    CreateToneSink(testing::EnvOf({{"KOVA_TONES", "off"}}), CountingDevice)->Play(100, 40);
    EXPECT_GE(MillisecondsSince(start), 40);
    // Still 1 from the first tone: the device was not given the second.
    EXPECT_EQ(deviceTones, 1);
    struct stat st {};
    EXPECT_NE(::stat("off", &st), 0);

    // No device here: silence that still takes the tone's time.
    const auto silentStart = Clock::now();
    CreateToneSink(testing::EnvOf({}), NoDevice)->Play(100, 40);
    EXPECT_GE(MillisecondsSince(silentStart), 40);
}

// A pseudo-terminal pair: the restorer's side and the side a terminal window reads.
struct Pty {
    // A failure leaves slave at -1, which the test takes as its cue to skip.
    Pty() {
        // O_NOCTTY keeps the pair from becoming the controlling terminal of the test process.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        // The slave side cannot be opened before grantpt and unlockpt have succeeded.
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slavePath = ::ptsname(master);
        slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    }
    ~Pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    // Gathers output until nothing has come for 100 ms. The master sees no end of file while the
    // slave is open, so reading without the poll would block.
    std::string Read() const {
        std::string text;
        char buffer[64];
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
    // The -1 values keep the destructor from closing descriptors that were never opened.
    int master = -1, slave = -1;
    std::string slavePath;
};

TEST(Tones, TerminalBellRingsOncePerToneAndTakesItsTime) {
    Pty pty;
    if (pty.slave < 0) GTEST_SKIP() << "no pseudo-terminal opens here (no /dev/pts?)";
    // A terminal window is no virtual console: its speaker cannot be reached.
    EXPECT_EQ(CreateConsoleSpeaker(pty.slavePath), nullptr);

    auto bell = CreateTerminalBell(pty.slave);
    ASSERT_NE(bell, nullptr);
    const auto start = Clock::now();
    bell->Play(224, 30);
    bell->Play(448, 30);
    // Two tones of 30 ms, one after the other.
    EXPECT_GE(MillisecondsSince(start), 60);
    bell->Start(224);
    bell->Stop();
    // One bell for each Play and one for Start; Stop adds none.
    EXPECT_EQ(pty.Read(), "\a\a\a");

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_EQ(CreateTerminalBell(pipeFds[1]), nullptr);  // output to a pipe: no bell
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(Tones, InputSpeakerSendsEachToneAndSilence) {
    EXPECT_EQ(CreateInputSpeaker(::testing::TempDir() + "no-such-folder"), nullptr);

    // A speaker device made with uinput stands in for the pcspkr driver.
    const int uinput = ::open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (uinput < 0) GTEST_SKIP() << "no /dev/uinput to make a speaker device with";
    // The event type and the tone code must be declared before UI_DEV_CREATE, which fixes what the
    // device can do.
    ASSERT_EQ(::ioctl(uinput, UI_SET_EVBIT, EV_SND), 0);
    ASSERT_EQ(::ioctl(uinput, UI_SET_SNDBIT, SND_TONE), 0);
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    std::strcpy(setup.name, "kova test speaker");
    ASSERT_EQ(::ioctl(uinput, UI_DEV_SETUP, &setup), 0);
    ASSERT_EQ(::ioctl(uinput, UI_DEV_CREATE), 0);
    char sysName[64] = {};
    // The kernel picks the sysfs name, so it can be asked for only once the device exists.
    ASSERT_GE(::ioctl(uinput, UI_GET_SYSNAME(sizeof sysName), sysName), 0);
    // The event node of the new device, alone in a folder of its own.
    const std::string folder = testing::TempPath("input");
    ::mkdir(folder.c_str(), 0700);
    std::string node;
    // The node may appear after UI_DEV_CREATE has returned, so the search is repeated up to 50
    // times with 20 ms between, about a second in all. It tries event0 to event63 under the
    // device's own sysfs folder, which keeps it from picking another input device.
    for (int i = 0; i < 50 && node.empty(); ++i) {
        for (int n = 0; n < 64 && node.empty(); ++n) {
            const std::string link =
                "/sys/devices/virtual/input/" + std::string(sysName) + "/event" + std::to_string(n);
            struct stat st {};
            if (::stat(link.c_str(), &st) == 0) node = "/dev/input/event" + std::to_string(n);
        }
        if (node.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(node.empty());
    // The link is called event0 whatever number the node has, and it is the only entry the speaker
    // search can find here.
    const std::string link = folder + "/event0";
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(node.c_str(), link.c_str()), 0);

    {
        // The block ends the speaker's life before the events are read, so anything it sends while
        // closing is seen too.
        auto speaker = CreateInputSpeaker(folder);
        ASSERT_NE(speaker, nullptr);
        speaker->Play(440, 10);
    }
    std::vector<int> values;
    input_event event{};
    pollfd p{uinput, POLLIN, 0};
    // What is written to the event node comes back through the uinput descriptor. Other events,
    // such as sync reports, are passed over, and 200 ms without one ends the loop.
    while (::poll(&p, 1, 200) > 0 && ::read(uinput, &event, sizeof event) == sizeof event)
        if (event.type == EV_SND && event.code == SND_TONE) values.push_back(event.value);
    // 440 turns the tone on and 0 turns it off.
    EXPECT_EQ(values, (std::vector<int>{440, 0}));
    ::unlink(link.c_str());
    ::rmdir(folder.c_str());
    ::ioctl(uinput, UI_DEV_DESTROY);
    ::close(uinput);
}

TEST(Tones, TimerFrequencyOfADivisor) {
    // The frequency is 1193182 / divisor rounded to the nearest: 1193182 / 5330 = 223.86 gives
    // 224. Divisor 0 counts as 65536, and 1193182 / 65536 = 18.2 gives 18.
    const std::pair<std::uint16_t, std::uint32_t> rows[] = {
        {533000 / 100, 224}, {533000 / 200, 448}, {533000 / 50, 112}, {1, 1193182}, {0, 18},
        {1193, 1000},
    };
    for (auto [divisor, hz] : rows) EXPECT_EQ(TimerFrequency(divisor), hz) << divisor;
}

}  // namespace
}  // namespace host
