/*
 * Checks the two decisions around claiming a device: whether one of its device numbers is mounted,
 * and what to tell the user when opening it fails. Both functions work on plain values, a
 * mountinfo text and an errno, so the tests need no real device or mount.
 */
#include "platform/media/device_claim.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace media {
namespace {

// The third field is the major:minor pair to match and the fifth is the mount point. The doubled
// backslash leaves a literal \040 in the text, the octal escape for a space.
constexpr const char* kMountinfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "25 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "97 22 8:17 / /media/user/MY\\040DISK rw,nosuid shared:50 - vfat /dev/sdb1 rw\n"
    "98 22 7:0 / /mnt/loop rw shared:51 - vfat /dev/loop0 rw\n";

TEST(DeviceClaim, MountPointOfFindsTheDeviceOrAPartitionOfIt) {
    EXPECT_EQ(MountPointOf(kMountinfo, {{7, 0}}), "/mnt/loop");
    // A whole disk whose partition sdb1 (8:17) is mounted, with the mountinfo escape decoded.
    EXPECT_EQ(MountPointOf(kMountinfo, {{8, 16}, {8, 17}}), "/media/user/MY DISK");
    EXPECT_EQ(MountPointOf(kMountinfo, {{2, 0}}), std::nullopt);
    EXPECT_EQ(MountPointOf(kMountinfo, {{8, 1}}), std::nullopt) << "8:1 is not 8:17";
    EXPECT_EQ(MountPointOf("", {{7, 0}}), std::nullopt);
}

TEST(DeviceClaim, BusyAndPermissionErrorsGetTheirOwnWords) {
    const struct {
        int error;
        Code code;
        const char* says;
    } cases[] = {
        {EBUSY, code::kInvalidDrive, "/dev/sdb is in use by another program"},
        {EACCES, code::kAccessDenied, "no permission to open /dev/sdb"},
        {EPERM, code::kAccessDenied, "the system does not permit opening /dev/sdb"},
    };
    for (const auto& c : cases) {
        const std::optional<OpenRefusal> refusal = RefusalForOpenError("/dev/sdb", c.error);
        ASSERT_TRUE(refusal) << c.error;
        EXPECT_EQ(refusal->code, c.code);
        // Only part of the line is compared, so the message may say more around these words.
        EXPECT_NE(refusal->line.find(c.says), std::string::npos) << refusal->line;
    }
    // Errors without wording of their own give no refusal.
    EXPECT_FALSE(RefusalForOpenError("/dev/sdb", ENOENT));
    EXPECT_FALSE(RefusalForOpenError("/dev/sdb", EIO));
}

}  // namespace
}  // namespace media
