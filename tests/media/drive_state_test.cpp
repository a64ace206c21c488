// The two pieces of state every diskette backend keeps: the parameters set-device-parameters
// leaves, and the latch that finds a diskette changed while in use.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/media/medium_change_latch.h"
#include "platform/media/params_state.h"

namespace {

using media::DriveParams;
using media::Geometry;
using media::ParamsState;
using media::SetCommand;

DriveParams ParamsWith(std::uint16_t bytesPerSector, std::uint16_t sectors) {
    DriveParams p;
    p.bpb.bytesPerSector = bytesPerSector;
    p.bpb.sectorsPerTrack = sectors;
    p.bpb.heads = 2;
    p.cylinders = 80;
    return p;
}

TEST(ParamsState, EachCommandReplacesOnlyItsOwnPart) {
    const DriveParams recommended = ParamsWith(512, 18);
    const DriveParams drive = ParamsWith(512, 9);
    const DriveParams medium = ParamsWith(1024, 8);
    int asked = 0;
    const auto own = [&] {
        ++asked;
        return recommended;
    };
    ParamsState state;
    EXPECT_EQ(state.Defaults(own), recommended);
    EXPECT_EQ(state.ForFormat(own), recommended);
    EXPECT_EQ(state.BytesPerSector(Geometry{256, 16, 2, 40}), 256);

    state.Set(SetCommand::kReplaceMedium, medium);
    EXPECT_EQ(state.ForFormat(own), medium);
    EXPECT_EQ(state.Defaults(own), recommended);  // the drive's defaults stay
    EXPECT_EQ(state.BytesPerSector(Geometry{512, 18, 2, 80}), 1024);

    state.Set(SetCommand::kReplaceDefault, drive);
    asked = 0;
    EXPECT_EQ(state.Defaults(own), drive);
    EXPECT_EQ(asked, 0);  // the drive is not asked for what was set in its place
    EXPECT_EQ(state.ForFormat(own), medium);

    state.Set(SetCommand::kFromMedium, recommended);  // its parameters play no part
    EXPECT_FALSE(state.SetMedium());
    EXPECT_EQ(state.ForFormat(own), drive);
    EXPECT_EQ(state.BytesPerSector(Geometry{512, 18, 2, 80}), 512);
}

TEST(MediumChangeLatch, SetOnceTheMarkMovesUntilTheDisketteIsLetGo) {
    media::MediumChangeLatch latch;
    std::uint64_t kernel = 7;
    int asked = 0;
    const auto moved = [&](std::uint64_t mark) {
        ++asked;
        return kernel != mark;
    };
    kernel = 8;
    EXPECT_FALSE(latch.Changed(moved));  // nothing in use: nothing to compare
    EXPECT_EQ(asked, 0);

    latch.Remember(kernel);
    EXPECT_TRUE(latch.InUse());
    EXPECT_FALSE(latch.Blind());
    EXPECT_FALSE(latch.Changed(moved));
    latch.Renew(9);  // a format made the kernel count the same diskette anew
    kernel = 9;
    EXPECT_FALSE(latch.Changed(moved));
    kernel = 10;
    EXPECT_TRUE(latch.Changed(moved));
    kernel = 9;  // the kernel is not asked again: the change holds
    asked = 0;
    EXPECT_TRUE(latch.Changed(moved));
    EXPECT_EQ(asked, 0);

    latch.Forget();
    EXPECT_FALSE(latch.InUse());
    EXPECT_FALSE(latch.Changed(moved));
    latch.Renew(3);  // no diskette in use: nothing to renew
    EXPECT_FALSE(latch.InUse());
}

TEST(MediumChangeLatch, WithoutAMarkNoChangeIsEverFound) {
    media::MediumChangeLatch latch;
    latch.Remember(std::nullopt);
    EXPECT_TRUE(latch.Blind());
    EXPECT_FALSE(latch.Changed([](std::uint64_t) { return true; }));
}

}  // namespace
