#include "platform/host/tones.h"

#include "tests/host/env_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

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
    auto tones = CreateToneSink(testing::EnvOf({{"KOVA_TONES", path}}));
    tones->Play(100, 100);
    tones->Play(200, 100);
    tones->Play(50, 300);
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
    EXPECT_GE(ms, 30u);
    std::string rest;
    EXPECT_FALSE(line >> rest);  // one line only
    ::unlink(path.c_str());
}

TEST(Tones, TimerFrequencyOfADivisor) {
    const std::pair<std::uint16_t, std::uint32_t> rows[] = {
        {533000 / 100, 224}, {533000 / 200, 448}, {533000 / 50, 112},
        {1, 1193182}, {0, 18}, {1193, 1000},
    };
    for (auto [divisor, hz] : rows) EXPECT_EQ(TimerFrequency(divisor), hz) << divisor;
}

}  // namespace
}  // namespace host
