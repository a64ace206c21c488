// The one table of diskette formats: each row agrees with itself, its name
// finds it in any case, and the drive kind follows its geometry.
#include "platform/media/standard_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace media {
namespace {

// The lookups must return the address of the row itself, not just equal values. That also means no
// two rows may share a size or a geometry, or the later one would never be found.
TEST(StandardFormats, EachRowAgreesWithItself) {
    std::set<std::string> names;
    for (const StandardFormat& f : StandardFormats()) {
        SCOPED_TRACE(std::string(f.name));
        // For 1.44M: 18 * 2 * 80 * 512 = 1474560 = 1440 * 1024.
        EXPECT_EQ(f.geometry.TotalBytes(), std::uint64_t{f.kilobytes} * 1024);
        EXPECT_EQ(f.bpb.bytesPerSector, f.geometry.bytesPerSector);
        EXPECT_EQ(f.bpb.sectorsPerTrack, f.geometry.sectorsPerTrack);
        EXPECT_EQ(f.bpb.heads, f.geometry.heads);
        EXPECT_EQ(std::uint64_t{f.bpb.totalSectors} * f.bpb.bytesPerSector,
                  f.geometry.TotalBytes());
        EXPECT_TRUE(names.insert(std::string(f.name)).second) << "a second " << f.name;
        EXPECT_EQ(FormatBySize(f.geometry.TotalBytes()), &f);
        EXPECT_EQ(FormatByGeometry(f.geometry), &f);
    }
}

TEST(StandardFormats, FoundByNameInAnyCase) {
    ASSERT_NE(FormatByName("1.44M"), nullptr);
    EXPECT_EQ(FormatByName("1.44m"), FormatByName("1.44M"));
    EXPECT_EQ(FormatByName("1.44M")->kilobytes, 1440u);
    EXPECT_EQ(FormatByName("720k")->kilobytes, 720u);
    EXPECT_EQ(FormatByName("1232K")->geometry, (Geometry{1024, 8, 2, 77}));
    // A near miss finds nothing: names are compared whole, not by prefix.
    EXPECT_EQ(FormatByName("1.4M"), nullptr);
    EXPECT_EQ(FormatByName(""), nullptr);
    EXPECT_EQ(KindName(*FormatByName("1.2m")), "1.2M 5.25-inch");
    // Pins the order and the spelling of the whole table, so a new format has to be added here
    // too.
    EXPECT_EQ(FormatNameList(), "160K, 180K, 320K, 360K, 640K, 720K, 1.2M, 1232K, 1.44M, 2.88M");
}

TEST(StandardFormats, DeviceTypeFollowsTheGeometry) {
    struct Row {
        Geometry geometry;
        DeviceType type;
    };
    // A geometry need not be a named format: 21 sectors make 1680K, which is not in the list, and
    // still get the 2880K type because they exceed the 18 of a 1.44 MB disk. The 1024-byte format
    // with 77 cylinders falls under 720K.
    const Row rows[] = {
        {{512, 9, 2, 40}, DeviceType::k360K},   {{512, 8, 1, 40}, DeviceType::k360K},
        {{512, 8, 2, 80}, DeviceType::k720K},   {{512, 9, 2, 80}, DeviceType::k720K},
        {{512, 15, 2, 80}, DeviceType::k1200K}, {{512, 18, 2, 80}, DeviceType::k1440K},
        {{512, 21, 2, 80}, DeviceType::k2880K}, {{512, 36, 2, 80}, DeviceType::k2880K},
        {{1024, 8, 2, 77}, DeviceType::k720K},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.geometry.sectorsPerTrack);
        EXPECT_EQ(DeviceTypeFor(row.geometry), row.type);
    }
}

}  // namespace
}  // namespace media
