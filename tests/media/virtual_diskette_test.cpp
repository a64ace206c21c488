/*
 * Exercises a diskette drive whose medium is an image file. Tests build files in a scratch
 * directory, work on them through the Drive interface, and compare return codes, the bytes of the
 * file and in places the open descriptors. The usual order is to set the medium parameters, format
 * a track, write it and read it back; many tests leave out or disturb one of these steps to see
 * the refusal. When run as root, two tests repeat their permission checks in a forked child under
 * another user.
 */
#include "platform/media/virtual_diskette.h"

#include "platform/media/standard_formats.h"
#include "tests/media/pattern.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace media {
namespace {

using kovatest::ReadBytes;
using kovatest::TempDir;
using kovatest::WriteBytes;
using testing::Pattern;

// An unknown size marks the test as failed but does not stop it; the caller goes on with an empty
// geometry.
Geometry Kb(std::uint32_t kb) {
    for (const auto& f : StandardFormats()) {
        if (f.kilobytes == kb) return f.geometry;
    }
    ADD_FAILURE() << "no format of " << kb << "K";
    return {};
}

// Builds the id list FormatTrack expects for one track, with sectors numbered from 1 and each id
// carrying the cylinder and head it belongs to.
std::vector<SectorId> Ids(const Geometry& g, std::uint16_t c, std::uint16_t h) {
    std::vector<SectorId> ids;
    // The size code means 128 << code bytes: 2 gives 512 and 3 gives 1024.
    const std::uint8_t size = g.bytesPerSector == 1024 ? 3 : 2;
    for (std::uint16_t s = 1; s <= g.sectorsPerTrack; ++s) {
        ids.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                       static_cast<std::uint8_t>(s), size});
    }
    return ids;
}

// How many descriptors of this process are open on the file at `path`.
int DescriptorsOn(const std::string& path) {
    namespace fs = std::filesystem;
    // The links in /proc/self/fd show resolved absolute paths, so the path is resolved too. The
    // weak form also accepts a file that does not exist yet.
    const fs::path file = fs::weakly_canonical(path);
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // An entry that cannot be read yields an empty path and is not counted, instead of
        // throwing.
        if (fs::read_symlink(entry.path(), error) == file) ++count;
    }
    return count;
}

// Formats, writes and reads back every track the way the restorers do after setting the
// image's parameters; returns the bytes written in writing order.
std::vector<std::uint8_t> Restore(Drive& drive, const Geometry& g) {
    // The drive type stays k1440K for every size, so it is the geometry in the parameters that the
    // formatting has to follow.
    EXPECT_EQ(drive.SetParams(SetCommand::kReplaceMedium, ParamsFor(g, DeviceType::k1440K)), 0);
    std::vector<std::uint8_t> all;
    std::vector<std::uint8_t> back(g.TrackBytes());
    for (std::uint16_t c = 0; c < g.cylinders; ++c) {
        for (std::uint16_t h = 0; h < g.heads; ++h) {
            // With two heads, c * 2 + h is a different seed for each track: cylinder 0 head 1
            // gives 1, cylinder 1 head 0 gives 2. A track stored in the wrong place is therefore
            // noticed.
            const auto track = Pattern(g.TrackBytes(), c * 2 + h);
            EXPECT_EQ(drive.FormatTrack(c, h, Ids(g, c, h)), 0) << c << "/" << h;
            EXPECT_EQ(drive.WriteTrack(c, h, 1, g.sectorsPerTrack, track), 0) << c << "/" << h;
            EXPECT_EQ(drive.ReadTrack(c, h, 1, g.sectorsPerTrack, back), 0) << c << "/" << h;
            EXPECT_EQ(back, track) << c << "/" << h;
            // Cylinder by cylinder, head 0 before head 1, is also the order of the tracks in the
            // image file, so the caller can compare the result with the whole file.
            all.insert(all.end(), track.begin(), track.end());
        }
    }
    return all;
}

TEST(VirtualDiskette, BlankDisketteTakesTheGeometrySetAndReadsBackWhatWasWritten) {
    for (std::uint32_t kb : {360u, 720u, 1200u, 1440u, 2880u}) {
        SCOPED_TRACE(kb);
        TempDir dir;
        const std::string path = dir.Path("a.img");
        auto drive = CreateVirtualDiskette(path, std::nullopt);
        const Geometry g = Kb(kb);
        const auto written = Restore(*drive, g);
        // The image is the bare sector data, with no header or trailer.
        EXPECT_EQ(ReadBytes(path), written);

        // A drive opened later on the file finds the new format from its size.
        auto again = CreateVirtualDiskette(path, std::nullopt);
        DriveParams medium;
        ASSERT_EQ(again->GetMediumParams(medium), 0);
        // The second drive was told nothing about the format, so the geometry can only come from
        // the file.
        EXPECT_EQ(medium.geometry(), g);
        EXPECT_EQ(again->QueryPresence(), 0);
    }
}

TEST(VirtualDiskette, MissingOrEmptyFileIsABlankDiskette) {
    TempDir dir;
    WriteBytes(dir.Path("empty.img"), {});
    // Both cases must behave alike: the file's absence is not an error but a diskette without a
    // format.
    for (const char* name : {"missing.img", "empty.img"}) {
        SCOPED_TRACE(name);
        auto drive = CreateVirtualDiskette(dir.Path(name), std::nullopt);
        DriveParams untouched;
        // An unlikely value, to show that a failed query leaves the caller's structure as it was.
        untouched.cylinders = 1234;
        DriveParams out = untouched;
        EXPECT_EQ(drive->GetMediumParams(out), code::kGeneralFailure);
        EXPECT_EQ(out, untouched);
        // The code differs from that of an empty drive: a diskette is present, but no sector on it
        // can be found.
        EXPECT_EQ(drive->QueryPresence(), code::kSectorNotFound);
        std::vector<std::uint8_t> track(18 * 512);
        EXPECT_EQ(drive->ReadTrack(0, 0, 1, 18, track), code::kSectorNotFound);
        // A write does not format. Until a track has been formatted there are no sectors to write
        // to.
        EXPECT_EQ(drive->WriteTrack(0, 0, 1, 18, track), code::kSectorNotFound);
        DriveParams defaults;
        // The defaults describe the drive and not the medium, so they are available even now.
        EXPECT_EQ(drive->GetDefaultParams(defaults), 0);
        EXPECT_EQ(defaults.deviceType, DeviceType::k1440K);
        EXPECT_EQ(defaults.geometry(), Kb(1440));
    }
}

TEST(VirtualDiskette, FirstFormatInANewGeometryLeavesTheOtherTracksUnformatted) {
    TempDir dir;
    const std::string path = dir.Path("a.img");
    auto drive = CreateVirtualDiskette(path, std::nullopt);
    const Geometry g = Kb(1440);
    ASSERT_EQ(drive->SetParams(SetCommand::kReplaceMedium, ParamsFor(g, DeviceType::k1440K)), 0);
    ASSERT_EQ(drive->FormatTrack(0, 0, Ids(g, 0, 0)), 0);
    // Formatting one track of 160 already gives the file its full size, 2880 * 512 = 1474560
    // bytes.
    EXPECT_EQ(ReadBytes(path).size(), g.TotalBytes());

    std::vector<std::uint8_t> track(g.TrackBytes());
    ASSERT_EQ(drive->ReadTrack(0, 0, 1, 18, track), 0);
    EXPECT_EQ(track, std::vector<std::uint8_t>(g.TrackBytes(), kFormatFill));
    // The bytes for this track exist in the file by now, so the refusal cannot come from reaching
    // its end. A track counts as formatted only once FormatTrack has handled it.
    EXPECT_EQ(drive->ReadTrack(0, 1, 1, 18, track), code::kSectorNotFound);
    EXPECT_EQ(drive->WriteTrack(5, 0, 1, 18, track), code::kSectorNotFound);
    const std::vector<std::uint8_t> fill(g.TrackBytes(), kFormatFill);
    ASSERT_EQ(drive->FormatTrack(5, 0, Ids(g, 5, 0)), 0);
    ASSERT_EQ(drive->ReadTrack(5, 0, 1, 18, track), 0);
    EXPECT_EQ(track, fill);

    // A track formatted again after a write holds the fill again.
    EXPECT_EQ(drive->WriteTrack(5, 0, 1, 18, Pattern(g.TrackBytes(), 8)), 0);
    ASSERT_EQ(drive->FormatTrack(5, 0, Ids(g, 5, 0)), 0);
    ASSERT_EQ(drive->ReadTrack(5, 0, 1, 18, track), 0);
    EXPECT_EQ(track, fill);
}

TEST(VirtualDiskette, TracksOfAnotherFormatAreNotFoundUntilFormatted) {
    TempDir dir;
    const std::string path = dir.Path("720.img");
    // Kept to prove that refused operations leave the file byte for byte as it was.
    const auto old = Pattern(Kb(720).TotalBytes(), 7);
    WriteBytes(path, old);
    auto drive = CreateVirtualDiskette(path, std::nullopt);
    DriveParams medium;
    ASSERT_EQ(drive->GetMediumParams(medium), 0);
    EXPECT_EQ(medium.bpb.sectorsPerTrack, 9);

    const Geometry g = Kb(1440);
    // Setting parameters alone does not touch the file, which still holds tracks of 9 sectors. A
    // write of 18 is refused as a whole, even though the first 9 exist.
    ASSERT_EQ(drive->SetParams(SetCommand::kReplaceMedium, ParamsFor(g, DeviceType::k1440K)), 0);
    const auto track = Pattern(g.TrackBytes(), 1);
    EXPECT_EQ(drive->WriteTrack(0, 0, 1, 18, track), code::kSectorNotFound);
    std::vector<std::uint8_t> nine(9 * 512);
    EXPECT_EQ(drive->ReadTrack(0, 0, 1, 9, nine), 0);  // the sectors that are there
    EXPECT_EQ(ReadBytes(path), old);

    // The first format with 18 sectors per track is what turns the file into a 1440K image.
    ASSERT_EQ(drive->FormatTrack(0, 0, Ids(g, 0, 0)), 0);
    EXPECT_EQ(drive->WriteTrack(0, 0, 1, 18, track), 0);
    EXPECT_EQ(ReadBytes(path).size(), g.TotalBytes());
}

TEST(VirtualDiskette, FileWithoutWritePermissionIsWriteProtected) {
    TempDir dir;
    const std::string path = dir.Path("ro.img");
    const auto data = Pattern(Kb(1440).TotalBytes(), 3);
    WriteBytes(path, data);
    // Root could open the file for writing in spite of this mode, so under root the test passes
    // only if the drive looks at the mode bits themselves.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    auto drive = CreateVirtualDiskette(path, std::nullopt);
    const Geometry g = Kb(1440);
    const auto track = Pattern(g.TrackBytes(), 9);
    EXPECT_EQ(drive->WriteTrack(0, 0, 1, 18, track), code::kWriteProtect);
    EXPECT_EQ(drive->FormatTrack(0, 0, Ids(g, 0, 0)), code::kWriteProtect);
    std::vector<std::uint8_t> back(g.TrackBytes());
    EXPECT_EQ(drive->ReadTrack(0, 0, 1, 18, back), 0);
    // Neither refused call may have changed the file, not even in part.
    EXPECT_EQ(ReadBytes(path), data);
}

// Every operation refuses a file that is something else than a diskette, and says why.
TEST(VirtualDiskette, AFileThatIsNoDisketteImageIsRefusedUntouched) {
    TempDir dir;
    const Geometry g = Kb(1440);
    WriteBytes(dir.Path("odd.img"), std::vector<std::uint8_t>(1000, 1));
    // One sector too many: 1474560 + 512 = 1475072 bytes, so a size merely close to a known format
    // is refused as well.
    WriteBytes(dir.Path("large.bin"), Pattern(g.TotalBytes() + 512, 4));
    ASSERT_EQ(::mkdir(dir.Path("folder").c_str(), 0755), 0);
    const struct {
        const char* name;
        const char* says;  // after the path
        bool regular;
    } cases[] = {{"odd.img", " holds 1000 bytes, the size of no diskette image", true},
                 {"large.bin", " holds 1475072 bytes, the size of no diskette image", true},
                 {"folder", " is not a regular file", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(c.name);
        // A folder has no bytes to compare, so its entry stays empty and the check at the end is
        // skipped.
        const std::vector<std::uint8_t> before =
            c.regular ? ReadBytes(path) : std::vector<std::uint8_t>{};
        auto drive = CreateVirtualDiskette(path, std::nullopt);
        EXPECT_EQ(drive->Open(), code::kInvalidDrive);
        bool flag = false;
        EXPECT_EQ(drive->QueryRemovable(flag), code::kInvalidDrive);
        EXPECT_EQ(drive->QueryWriteProtected(flag), code::kInvalidDrive);
        EXPECT_EQ(drive->QueryPresence(), code::kInvalidDrive);
        DriveParams params = ParamsFor(g, DeviceType::k1440K);
        EXPECT_EQ(drive->GetMediumParams(params), code::kInvalidDrive);
        // Even setting parameters is refused, although on a good image that needs no access to the
        // data.
        EXPECT_EQ(drive->SetParams(SetCommand::kReplaceMedium, params), code::kInvalidDrive);
        EXPECT_EQ(drive->FormatTrack(0, 0, Ids(g, 0, 0)), code::kInvalidDrive);
        std::vector<std::uint8_t> track = Pattern(g.TrackBytes(), 2);
        EXPECT_EQ(drive->WriteTrack(0, 0, 1, 18, track), code::kInvalidDrive);
        EXPECT_EQ(drive->ReadTrack(0, 0, 1, 18, track), code::kInvalidDrive);
        // The message must begin with the path and the reason; anything after that is left open.
        EXPECT_EQ(drive->Refusal().rfind(path + c.says, 0), 0u) << drive->Refusal();
        // A refused file must not stay open.
        EXPECT_EQ(DescriptorsOn(path), 0);
        if (c.regular) {
            EXPECT_EQ(ReadBytes(path), before);
        }
    }
}

// Write protection follows what this user may do, not only the mode bits: a root-owned 644
// file is write-protected for another user.
TEST(VirtualDiskette, AFileThisUserMayNotWriteIsWriteProtected) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to own the file and change user";
    TempDir dir;
    // The other user must be able to search the directory; otherwise the failure would be about
    // reaching the file and not about its protection.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string path = dir.Path("root.img");
    const Geometry g = Kb(1440);
    const auto data = Pattern(g.TotalBytes(), 6);
    WriteBytes(path, data);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group is changed first, because after setuid the child may no longer change it. The
    // child leaves through _exit, which runs no destructors or exit handlers, so it does not
    // remove the directory the parent still uses.
    if (child == 0) {
        // The verdicts as exit bits: nothing but plain calls after fork.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        auto drive = CreateVirtualDiskette(path, std::nullopt);
        // Each failed check sets its own bit, so one exit status tells which ones failed: 6 means
        // both the write and the format went wrong.
        int failures = 0;
        bool writeProtected = false;
        if (drive->QueryWriteProtected(writeProtected) != 0 || !writeProtected) failures |= 1;
        const auto track = Pattern(g.TrackBytes(), 9);
        if (drive->WriteTrack(0, 0, 1, 18, track) != code::kWriteProtect) failures |= 2;
        if (drive->FormatTrack(0, 0, Ids(g, 0, 0)) != code::kWriteProtect) failures |= 4;
        std::vector<std::uint8_t> back(g.TrackBytes());
        if (drive->ReadTrack(0, 0, 1, 18, back) != 0) failures |= 8;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no valid exit status, so this is checked before reading it.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 not write-protected, 2 write, 4 format, 8 read, "
                                         "100 no change of user";
    EXPECT_EQ(ReadBytes(path), data);

    // For root the same file is writable.
    auto drive = CreateVirtualDiskette(path, std::nullopt);
    // Starts at the wrong answer, so the check passes only if the call really sets it.
    bool writeProtected = true;
    EXPECT_EQ(drive->QueryWriteProtected(writeProtected), 0);
    EXPECT_FALSE(writeProtected);
}

TEST(VirtualDiskette, SetCommandsReplaceMediumAndDefaultParameters) {
    TempDir dir;
    const std::string path = dir.Path("a.img");
    WriteBytes(path, std::vector<std::uint8_t>(Kb(720).TotalBytes(), 0));
    auto drive = CreateVirtualDiskette(path, std::nullopt);
    const DriveParams p1440 = ParamsFor(Kb(1440), DeviceType::k1440K);
    const DriveParams p1200 = ParamsFor(Kb(1200), DeviceType::k1200K);

    DriveParams out;
    // Parameters set this way win over the file: the query reports 1440K although the image holds
    // 720K.
    ASSERT_EQ(drive->SetParams(SetCommand::kReplaceMedium, p1440), 0);
    ASSERT_EQ(drive->GetMediumParams(out), 0);
    EXPECT_EQ(out, p1440);
    // This command drops the override and goes back to what the file says. The 1440K parameters
    // passed along have no effect on the result.
    ASSERT_EQ(drive->SetParams(SetCommand::kFromMedium, p1440), 0);
    ASSERT_EQ(drive->GetMediumParams(out), 0);
    EXPECT_EQ(out.geometry(), Kb(720));

    // The defaults are what a format goes by when no medium parameters are set.
    ASSERT_EQ(drive->SetParams(SetCommand::kReplaceDefault, p1200), 0);
    ASSERT_EQ(drive->GetDefaultParams(out), 0);
    EXPECT_EQ(out, p1200);
    // No medium parameters are set at this point, so the new default applies and the file becomes
    // 2400 * 512 = 1228800 bytes.
    ASSERT_EQ(drive->FormatTrack(0, 0, Ids(Kb(1200), 0, 0)), 0);
    EXPECT_EQ(ReadBytes(path).size(), Kb(1200).TotalBytes());
}

TEST(VirtualDiskette, DriveTypeFollowsTheFileSizeUnlessGiven) {
    struct Row {
        std::uint32_t kb;  // 0: missing file
        std::optional<DeviceType> given;
        DeviceType type;
        std::uint32_t defaultKb;
    };
    // A 720K file still gives a 1.44 MB drive with 1440K defaults, while 360K, 1200K and 2880K
    // files each get their own type. Only an explicitly given type makes a 720K drive.
    const Row rows[] = {
        {0, std::nullopt, DeviceType::k1440K, 1440},
        {1440, std::nullopt, DeviceType::k1440K, 1440},
        {720, std::nullopt, DeviceType::k1440K, 1440},
        {2880, std::nullopt, DeviceType::k2880K, 2880},
        {1200, std::nullopt, DeviceType::k1200K, 1200},
        {360, std::nullopt, DeviceType::k360K, 360},
        {720, DeviceType::k720K, DeviceType::k720K, 720},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kb);
        TempDir dir;
        const std::string path = dir.Path("a.img");
        if (row.kb != 0) WriteBytes(path, std::vector<std::uint8_t>(Kb(row.kb).TotalBytes()));
        auto drive = CreateVirtualDiskette(path, row.given);
        DriveParams out;
        ASSERT_EQ(drive->GetDefaultParams(out), 0);
        EXPECT_EQ(out.deviceType, row.type);
        EXPECT_EQ(out.geometry(), Kb(row.defaultKb));
    }
}

TEST(VirtualDiskette, FormatOutsideTheSetGeometryOrWithUnusableIdsFails) {
    TempDir dir;
    auto drive = CreateVirtualDiskette(dir.Path("a.img"), std::nullopt);
    const Geometry g = Kb(1440);
    // Nothing was set, so the limits are those of the 1440K defaults: cylinders 0 to 79 and heads
    // 0 and 1. The first value past each limit is tried.
    EXPECT_EQ(drive->FormatTrack(80, 0, Ids(g, 80, 0)), code::kSectorNotFound);
    EXPECT_EQ(drive->FormatTrack(0, 2, Ids(g, 0, 2)), code::kSectorNotFound);
    auto twice = Ids(g, 0, 0);
    // The ids now begin 1, 1, 3: sector 1 appears twice and sector 2 is gone.
    twice[1].sector = 1;
    EXPECT_EQ(drive->FormatTrack(0, 0, twice), code::kGeneralFailure);
    auto mixed = Ids(g, 0, 0);
    // One sector of 1024 bytes among sectors of 512 has no place in an image with a single sector
    // size.
    mixed[3].sizeCode = 3;
    EXPECT_EQ(drive->FormatTrack(0, 0, mixed), code::kGeneralFailure);
    EXPECT_EQ(drive->FormatTrack(0, 0, {}), code::kGeneralFailure);
}

TEST(VirtualDiskette, TransfersOutsideTheMediumAreNotFound) {
    TempDir dir;
    const std::string path = dir.Path("a.img");
    WriteBytes(path, std::vector<std::uint8_t>(Kb(1440).TotalBytes()));
    auto drive = CreateVirtualDiskette(path, std::nullopt);
    // Room for 19 sectors, so that the request for 19 fails because of the medium and not because
    // of the buffer.
    std::vector<std::uint8_t> track(19 * 512);
    EXPECT_EQ(drive->ReadTrack(80, 0, 1, 18, track), code::kSectorNotFound);
    EXPECT_EQ(drive->ReadTrack(0, 2, 1, 18, track), code::kSectorNotFound);
    // Sector numbers start at 1, so 0 is outside the track.
    EXPECT_EQ(drive->ReadTrack(0, 0, 0, 18, track), code::kSectorNotFound);
    EXPECT_EQ(drive->ReadTrack(0, 0, 1, 19, track), code::kSectorNotFound);
    // Sectors 10 to 18 end exactly at the last one, the largest valid request from there.
    EXPECT_EQ(drive->ReadTrack(0, 0, 10, 9, track), 0);
    std::vector<std::uint8_t> shortBuffer(100);
    // The request needs 18 * 512 = 9216 bytes and the buffer has 100. The place on the medium is
    // valid, so the length is what gets reported.
    EXPECT_EQ(drive->ReadTrack(0, 0, 1, 18, shortBuffer), code::kBadLength);
}

// The file is opened once and held while the diskette is in use; closing the drive lets it go.
TEST(VirtualDiskette, OneDescriptorIsHeldWhileTheDisketteIsInUse) {
    TempDir dir;
    const Geometry g = Kb(1440);
    const std::string formatted = dir.Path("formatted.img");
    WriteBytes(formatted, Pattern(g.TotalBytes(), 5));
    const std::string blank = dir.Path("blank.img");
    // The second path does not exist at first; its file appears only when the first track is
    // formatted.
    for (const std::string& path : {formatted, blank}) {
        SCOPED_TRACE(path);
        auto drive = CreateVirtualDiskette(path, std::nullopt);
        // Creating the drive opens nothing; the file is opened when an operation needs it.
        EXPECT_EQ(DescriptorsOn(path), 0);
        ASSERT_EQ(drive->SetParams(SetCommand::kReplaceMedium, ParamsFor(g, DeviceType::k1440K)),
                  0);
        std::vector<std::uint8_t> back(g.TrackBytes());
        for (std::uint16_t c = 0; c < 3; ++c) {
            if (path == blank) {
                ASSERT_EQ(drive->FormatTrack(c, 0, Ids(g, c, 0)), 0);
            }
            const auto track = Pattern(g.TrackBytes(), c);
            ASSERT_EQ(drive->WriteTrack(c, 0, 1, 18, track), 0);
            ASSERT_EQ(drive->ReadTrack(c, 0, 1, 18, back), 0);
            EXPECT_EQ(back, track);
            // Still one after each round: repeated tracks share the descriptor instead of adding
            // new ones.
            EXPECT_EQ(DescriptorsOn(path), 1);
        }
        bool writeProtected = true;
        EXPECT_EQ(drive->QueryWriteProtected(writeProtected), 0);
        EXPECT_FALSE(writeProtected);
        EXPECT_EQ(drive->QueryPresence(), 0);
        // The queries also use the held descriptor or close what they open.
        EXPECT_EQ(DescriptorsOn(path), 1);
        EXPECT_EQ(drive->Close(), 0);
        EXPECT_EQ(DescriptorsOn(path), 0);
        // Close does not end the use of the drive: the next read opens the file again. For the
        // image that began blank, the track formatted earlier is still found.
        ASSERT_EQ(drive->ReadTrack(2, 0, 1, 18, back), 0);
        EXPECT_EQ(back, Pattern(g.TrackBytes(), 2));
        EXPECT_EQ(DescriptorsOn(path), 1);
    }
}

// What is done to the file while the drive holds it is what a diskette change would be: the
// drive goes on with the file now at the path. Removing, replacing or rewriting the file shows
// at the next track; a file moved away, or replaced while it has a second name, at the next
// query that looks for a new diskette.
TEST(VirtualDiskette, AFileChangedWhileInUseIsTheDisketteNowInTheDrive) {
    const Geometry g1440 = Kb(1440);
    const Geometry g720 = Kb(720);
    const auto first = Pattern(g1440.TotalBytes(), 1);
    const auto second = Pattern(g720.TotalBytes(), 2);
    const auto written = Pattern(g1440.TrackBytes(), 3);
    struct Row {
        const char* name;
        std::function<void(const TempDir&, const std::string&)> change;
        std::optional<Geometry> medium;  // none: a blank diskette
        // False where the first file lives on under another name; for those rows the test makes no
        // track access before the query.
        bool seenByTracks;
        const char* kept;  // a name the first file stays under, untouched from the change on
    };
    // A rename puts a different file at the path, while a descriptor opened earlier still refers
    // to the first one.
    const auto renameOver = [&](const TempDir& dir, const std::string& path) {
        WriteBytes(dir.Path("new.img"), second);
        ASSERT_EQ(std::rename(dir.Path("new.img").c_str(), path.c_str()), 0);
    };
    const Row rows[] = {
        {"removed", [](const TempDir&, const std::string& path) { std::remove(path.c_str()); },
         std::nullopt, true, nullptr},
        {"replaced", renameOver, g720, true, nullptr},
        {"replaced while it has a second name",
         [&](const TempDir& dir, const std::string& path) {
             // The second name keeps the first file in existence after the rename, so a write that
             // wrongly went to it could be seen there.
             ASSERT_EQ(::link(path.c_str(), dir.Path("kept.img").c_str()), 0);
             renameOver(dir, path);
         },
         g720, false, "kept.img"},
        {"rewritten in place",
         [&](const TempDir&, const std::string& path) { WriteBytes(path, second); }, g720, true,
         nullptr},
        {"moved away",
         [](const TempDir& dir, const std::string& path) {
             ASSERT_EQ(std::rename(path.c_str(), dir.Path("kept.img").c_str()), 0);
         },
         std::nullopt, false, "kept.img"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.Path("a.img");
        WriteBytes(path, first);
        auto drive = CreateVirtualDiskette(path, std::nullopt);
        // This write makes the drive open the file before the change. It goes to cylinder 0, head
        // 1, the second track in the file, which is why the expected copy is patched one track
        // length from the start.
        ASSERT_EQ(drive->WriteTrack(0, 1, 1, 18, written), 0);
        auto firstNow = first;
        std::copy(written.begin(), written.end(), firstNow.begin() + g1440.TrackBytes());

        row.change(dir, path);
        const auto now = row.medium ? ReadBytes(path) : std::vector<std::uint8_t>{};
        // The number of sectors follows the new medium, 9 for the 720K image. For a vanished file
        // the old 18 is used and must be refused.
        const std::uint16_t sectors = row.medium ? row.medium->sectorsPerTrack : 18;
        std::vector<std::uint8_t> track(sectors * 512u);
        // Here a plain read comes first and has to notice the change without the help of a query.
        if (row.seenByTracks) {
            const Code read = drive->ReadTrack(0, 0, 1, sectors, track);
            EXPECT_EQ(read, row.medium ? code::kOk : code::kSectorNotFound);
            if (row.medium) {
                EXPECT_TRUE(std::equal(track.begin(), track.end(), now.begin()));
            }
        }
        DriveParams medium;
        // This is the query that looks for a new diskette. It must come before the write below,
        // because in the rows not seen by tracks nothing else has told the drive about the change.
        EXPECT_EQ(drive->GetMediumParams(medium), row.medium ? code::kOk : code::kGeneralFailure);
        if (row.medium) {
            EXPECT_EQ(medium.geometry(), *row.medium);
        }

        // The next write goes to the file at the path, never to the one that went.
        const auto next = Pattern(track.size(), 4);
        EXPECT_EQ(drive->WriteTrack(0, 1, 1, sectors, next),
                  row.medium ? code::kOk : code::kSectorNotFound);
        if (row.medium) {
            auto expected = now;
            // Again the second track: with 9 sectors it starts at 9 * 512 = 4608, the size of the
            // data just written.
            std::copy(next.begin(), next.end(), expected.begin() + next.size());
            EXPECT_EQ(ReadBytes(path), expected);
        } else {
            // The refused write must not have created a new file at the path.
            EXPECT_FALSE(kovatest::Exists(path));
        }
        if (row.kept) {
            // The first file holds the write made before the change and nothing of the one made
            // after it.
            EXPECT_EQ(ReadBytes(dir.Path(row.kept)), firstNow);
        }
    }
}

// Write permission given and taken away while the drive holds the file, for this user: the
// failed steps as bits (plain calls only, so that a child after fork can run it).
int ProtectionSteps(const std::string& path) {
    const Geometry g = Kb(1440);
    // Equals the first track of the caller's image: the generator runs in sequence, so the same
    // seed gives the same leading bytes whatever the total size. A caller must therefore fill the
    // image with seed 1.
    const auto before = Pattern(g.TrackBytes(), 1);
    std::vector<std::uint8_t> back(g.TrackBytes());
    bool writeProtected = false;
    // Eight bits from 1 to 128 are in use, which is all an exit status can carry.
    int failures = 0;
    // Without the mode change the later checks would mean nothing, so the steps end here.
    if (::chmod(path.c_str(), 0444) != 0) return 128;
    auto drive = CreateVirtualDiskette(path, std::nullopt);
    if (drive->WriteTrack(0, 0, 1, 18, Pattern(g.TrackBytes(), 2)) != code::kWriteProtect ||
        drive->FormatTrack(0, 0, Ids(g, 0, 0)) != code::kWriteProtect) {
        failures |= 1;
    }
    // Reading has to work on a protected file, and the content shows that the refused write and
    // format left no trace.
    if (drive->ReadTrack(0, 0, 1, 18, back) != 0 || back != before) failures |= 2;

    // The same drive object continues, with the file already opened for the read above. The new
    // permission must be noticed without a Close.
    if (::chmod(path.c_str(), 0644) != 0) return failures | 128;
    if (drive->QueryWriteProtected(writeProtected) != 0 || writeProtected) failures |= 4;
    const auto written = Pattern(g.TrackBytes(), 3);
    if (drive->WriteTrack(0, 0, 1, 18, written) != 0) failures |= 8;

    // The harder direction: a descriptor opened for writing stays writable after chmod, so the
    // drive has to look at the file's permission again and cannot rely on the descriptor.
    if (::chmod(path.c_str(), 0444) != 0) return failures | 128;
    if (drive->QueryWriteProtected(writeProtected) != 0 || !writeProtected) failures |= 16;
    if (drive->WriteTrack(0, 0, 1, 18, Pattern(g.TrackBytes(), 4)) != code::kWriteProtect) {
        failures |= 32;
    }
    // Finds the bytes of the permitted write, seed 3, and not those of the refused one, seed 4.
    if (drive->ReadTrack(0, 0, 1, 18, back) != 0 || back != written) failures |= 64;
    return failures;
}

// For root the mode bits alone decide; for another user the file opens for writing only
// once the permission is back.
TEST(VirtualDiskette, WriteProtectionFollowsTheFileWhileInUse) {
    const char* bits =
        "1 write or format not refused, 2 read, 4 still write-protected, "
        "8 write refused, 16 not write-protected, 32 write not refused, "
        "64 read back, 128 chmod";
    TempDir dir;
    const std::string path = dir.Path("a.img");
    const auto image = Pattern(Kb(1440).TotalBytes(), 1);
    WriteBytes(path, image);
    // Runs under the current user first, whoever that is.
    EXPECT_EQ(ProtectionSteps(path), 0) << bits;

    // Only root can change to another user, so for others the test is complete here.
    if (::geteuid() != 0) return;
    // The first run left the file read-only and its first track overwritten. Both are reset,
    // because the steps expect the original image.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    WriteBytes(path, image);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // Only the owner of a file, or root, may chmod it. The child has to own the file, since the
    // steps change its mode several times.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status alone; 255 is returned when the change of user
    // itself fails.
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
        ::_exit(ProtectionSteps(path));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "as another user: " << bits << ", 255 no change of user";
}

}  // namespace
}  // namespace media
