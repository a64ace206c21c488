// The track writer on virtual diskettes: the controls issued for each track,
// read from the media log, against the writer's pass rules; what ends up on
// the diskette; the messages; the position and the end of the diskette.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "disk/drive_check.h"
#include "disk/track_writer.h"
#include "image/checksum.h"
#include "image/device_params.h"
#include "image/restore_state.h"
#include "platform/os2/device_control.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/ioctl_record.h"
#include "platform/os2/win/pmwin.h"
#include "tests/disk/disk_fixture.h"
#include "tests/os2/drive_table_fixture.h"

namespace {

using Ops = std::vector<std::string>;
using Track = std::pair<int, int>;
// Tests compare the whole log with this one line, so a notice shown twice, or with another message
// beside it, fails as well.
const std::string kNotice = "Formatting while copying";

// A test sets up the drive with UseA, opens and prepares it with OpenAndPrepare, feeds all tracks
// through WriteAll and then compares TrackOps with the expected controls. The two marks are line
// counts of the media log. They split it into what the preparation issued and what the tracks
// issued, so they mean something only after OpenAndPrepare has run.
class TrackWriterTest : public disk_test::DiskFixture {
protected:
    // A: is the diskette `file` (created with `bytes` zero bytes unless 0),
    // with the flags and faults given.
    void UseA(std::size_t bytes, const std::string& flags = "", const std::string& faults = "") {
        // With 0 bytes only the path is named and no diskette file is made here; the tests that
        // pass 0 expect the drive to treat this as an unformatted diskette.
        std::string path = bytes ? drives_.Diskette("a.img", bytes) : drives_.Path("a.img");
        std::string value = "file:" + path + flags;
        if (!faults.empty()) value += ",faults=" + drives_.Faults("faults", faults);
        drives_.Use({{'A', value}});
    }

    // What the restore hand-over does with the drive check's answer.
    USHORT OpenAndPrepare() {
        USHORT open = os2::OpenTargetDrive("a:");
        // FormatMode is only ever raised here, never cleared, so a test that sets it to 1
        // beforehand, as /F would, keeps it even when the open answers 0.
        if (open != 0) image::FormatMode = 1;
        prepareMark_ = drives_.LogLines().size();
        USHORT rc = os2::WriteNextTrack(1);
        // Taken after the preparation, which itself reads track 0/0. Without this second mark that
        // read would be counted among the operations of the first track.
        trackMark_ = drives_.LogLines().size();
        return rc;
    }

    // Hands every track over until the writer answers nonzero; returns that
    // answer (0 when every track was taken) and the data handed over.
    USHORT WriteAll(std::string& data, int& calls) {
        calls = 0;
        int tracks = image::CylinderCount * image::HeadCount;
        for (int t = 0; t < tracks; ++t) {
            // Byte i of track t is (t * 31 + i * 7) mod 256, so byte 2 of track 1 is 31 + 14 = 45.
            // As 31 is odd, the first bytes of 160 tracks all differ, and a track written to the
            // wrong place shows when the diskette is compared.
            for (USHORT i = 0; i < image::TrackBytes; ++i)
                image::TrackBuffer[i] = static_cast<BYTE>(t * 31 + i * 7);
            data.append(reinterpret_cast<const char*>(image::TrackBuffer), image::TrackBytes);
            ++calls;
            // The count is raised before the call, so it includes the track that was refused: a
            // failure on the very first track gives calls == 1.
            if (USHORT rc = os2::WriteNextTrack(0); rc != 0) return rc;
        }
        return 0;
    }

    // The track operations after the preparation, by track, as "write" or
    // "write=30" for a failure.
    std::map<Track, Ops> TrackOps() const {
        std::map<Track, Ops> ops;
        auto lines = drives_.LogLines();
        for (std::size_t i = trackMark_; i < lines.size(); ++i) {
            std::istringstream in(lines[i]);
            // A track line has five fields, as in "write A: 3 1 30": operation, drive, cylinder,
            // head and result code.
            std::string op, drive, c, h, rc;
            in >> op >> drive >> c >> h >> rc;
            // This has to come before the conversion below: lines such as "setparams2 A: - - 0"
            // carry dashes for cylinder and head, on which std::stoi would throw.
            if (op != "format" && op != "write" && op != "read") continue;
            ops[{std::stoi(c), std::stoi(h)}].push_back(rc == "0" ? op : op + "=" + rc);
        }
        return ops;
    }
    std::vector<std::string> LinesSince(std::size_t mark) const {
        auto lines = drives_.LogLines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end()};
    }
    std::string DisketteBytes() const {
        std::ifstream in(drives_.Path("a.img"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every track but the listed ones had exactly `usual`.
    static void ExpectAllTracks(const std::map<Track, Ops>& ops, const Ops& usual,
                                const std::map<Track, Ops>& special, int cylinders = 80) {
        for (int c = 0; c < cylinders; ++c) {
            for (int h = 0; h < 2; ++h) {
                auto it = special.find({c, h});
                const Ops& want = it != special.end() ? it->second : usual;
                auto got = ops.find({c, h});
                // Stops before got is dereferenced for a track without operations. An ASSERT in
                // this helper returns from the helper only; the calling test goes on.
                ASSERT_NE(got, ops.end()) << "track " << c << "/" << h;
                EXPECT_EQ(got->second, want) << "track " << c << "/" << h;
            }
        }
        // The loop looks only at expected tracks. The size catches operations on others, such as a
        // write to cylinder 80.
        EXPECT_EQ(ops.size(), static_cast<std::size_t>(cylinders * 2));
    }

    os2_test::DriveTableFixture drives_;
    std::size_t prepareMark_ = 0, trackMark_ = 0;
};

TEST_F(TrackWriterTest, MatchingDisketteIsWrittenAndReadBackTrackByTrack) {
    UseA(disk_test::k144);
    ASSERT_EQ(OpenAndPrepare(), 0);
    EXPECT_EQ(image::FormatMode, 0);
    // 18 sectors of 512 bytes make 9216 bytes a track, and 160 such tracks make the 1474560 bytes
    // of the diskette.
    EXPECT_EQ(image::TrackBytes, 18 * 512);
    std::string data;
    int calls = 0;
    ASSERT_EQ(WriteAll(data, calls), 0);
    EXPECT_EQ(calls, 160);
    ExpectAllTracks(TrackOps(), {"write", "read"}, {});
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(image::WriteComplete, 1);
    // After the last track the position is one past the end, cylinder 80 head 0, and not the track
    // written last.
    EXPECT_EQ(image::CurrentCylinder, 80);
    EXPECT_EQ(image::CurrentHead, 0);
    EXPECT_EQ(DisketteBytes(), data);
    EXPECT_EQ(image::ComputedChecksum, image::ChecksumOf(data.data(), data.size()));
}

TEST_F(TrackWriterTest, TheDisketteEndsAfterCylinder79Head1) {
    UseA(disk_test::k144);
    ASSERT_EQ(OpenAndPrepare(), 0);
    // 159 calls take tracks 0 to 158, which leaves track 159 = 79 * 2 + 1, that is cylinder 79
    // head 1, still to be written.
    for (int t = 0; t < 159; ++t) ASSERT_EQ(os2::WriteNextTrack(0), 0);
    EXPECT_EQ(image::CurrentCylinder, 79);
    EXPECT_EQ(image::CurrentHead, 1);
    EXPECT_EQ(image::WriteComplete, 0);
    EXPECT_EQ(os2::WriteNextTrack(0), 0);
    EXPECT_EQ(image::CurrentCylinder, 80);
    EXPECT_EQ(image::CurrentHead, 0);
    EXPECT_EQ(image::WriteComplete, 1);
}

TEST_F(TrackWriterTest, AFailedWriteSwitchesToFormattingAndTheTrackIsWrittenAgain) {
    UseA(disk_test::k144, "", "write c=3 h=1 code=30 times=1\n");
    ASSERT_EQ(OpenAndPrepare(), 0);
    std::string data;
    int calls = 0;
    ASSERT_EQ(WriteAll(data, calls), 0);
    std::map<Track, Ops> special;
    for (int c = 0; c < 3; ++c)
        for (int h = 0; h < 2; ++h) special[{c, h}] = {"write", "read"};
    special[{3, 0}] = {"write", "read"};
    // The first write fails and turns formatting on. The format and write after it repeat the
    // track within the same pass; since that pass had a failure, a second pass formats and writes
    // once more.
    special[{3, 1}] = {"write=30", "format", "write", "format", "write"};
    // Formatting stays on after the failure, so each later track is formatted and written with no
    // read-back, while the seven tracks before it keep their write and read.
    ExpectAllTracks(TrackOps(), {"format", "write"}, special);
    EXPECT_EQ(Log(), Ops{kNotice});
    EXPECT_EQ(image::RestoreError, 0);
    EXPECT_EQ(image::WriteComplete, 1);
    EXPECT_EQ(DisketteBytes(), data);
}

TEST_F(TrackWriterTest, WhileFormattingAFailedFirstWriteTakesAFurtherPass) {
    UseA(disk_test::k144, "", "write c=4 h=0 code=30 times=1\n");
    image::FormatMode = 1;  // as with /F
    ASSERT_EQ(OpenAndPrepare(), 0);
    std::string data;
    int calls = 0;
    ASSERT_EQ(WriteAll(data, calls), 0);
    // The first pass is format, failed write, format, write. Although its rewrite took, the pass
    // does not count as good, and a second pass with a clean format and write follows.
    ExpectAllTracks(TrackOps(), {"format", "write"},
                    {{{4, 0}, {"format", "write=30", "format", "write", "format", "write"}}});
    EXPECT_EQ(Log(), Ops{kNotice});  // shown once, by the preparation
    EXPECT_EQ(image::RestoreError, 0);
    EXPECT_EQ(DisketteBytes(), data);
}

TEST_F(TrackWriterTest, AFailedReadBackSwitchesToFormatting) {
    UseA(disk_test::k144, "", "read c=2 h=0 code=30 times=1\n");
    ASSERT_EQ(OpenAndPrepare(), 0);
    std::string data;
    int calls = 0;
    ASSERT_EQ(WriteAll(data, calls), 0);
    std::map<Track, Ops> special;
    for (int c = 0; c < 2; ++c)
        for (int h = 0; h < 2; ++h) special[{c, h}] = {"write", "read"};
    // Unlike a failed write, a failed read-back costs one format and write only: that pass has no
    // failed write in it, so no further one is needed.
    special[{2, 0}] = {"write", "read=30", "format", "write"};
    ExpectAllTracks(TrackOps(), {"format", "write"}, special);
    EXPECT_EQ(Log(), Ops{kNotice});
    EXPECT_EQ(image::WriteComplete, 1);
    EXPECT_EQ(DisketteBytes(), data);
}

TEST_F(TrackWriterTest, ABlankDisketteIsFormattedTrackByTrack) {
    UseA(0);
    ASSERT_EQ(OpenAndPrepare(), 0);
    Ops prepare = LinesSince(prepareMark_);
    // The size is asserted first because the lines below index all four entries.
    ASSERT_EQ(prepare.size(), 4u);
    EXPECT_EQ(prepare[0].rfind("getdefault A:", 0), 0u);
    EXPECT_EQ(prepare[1].rfind("getmedium A:", 0), 0u);
    EXPECT_EQ(prepare[2].rfind("read A: 0 0 ", 0), 0u);
    // The read of track 0/0 must have failed, with whatever code; this failure is how the
    // preparation finds out that the diskette needs formatting.
    EXPECT_NE(prepare[2], "read A: 0 0 0");
    EXPECT_EQ(prepare[3], "setparams2 A: - - 0");
    std::string data;
    int calls = 0;
    ASSERT_EQ(WriteAll(data, calls), 0);
    ExpectAllTracks(TrackOps(), {"format", "write"}, {});
    EXPECT_EQ(Log(), Ops{kNotice});
    EXPECT_EQ(image::WriteComplete, 1);
    EXPECT_EQ(DisketteBytes(), data);
}

TEST_F(TrackWriterTest, ADifferentSectorCountOnTheMediumSwitchesToFormatting) {
    // A 720K image on a 1.44M diskette: the read of track 0 succeeds, the
    // medium's 18 sectors per track are not the image's 9.
    SetGeometry(80, 2, 9);
    UseA(disk_test::k144);
    image::FormatMode = 0;
    // OpenAndPrepare is not used here because it would set FormatMode to 1 on this answer. With
    // the mode left at 0, only the preparation itself can have raised it.
    ASSERT_EQ(os2::OpenTargetDrive("a:"), 1);
    std::size_t mark = drives_.LogLines().size();
    ASSERT_EQ(os2::WriteNextTrack(1), 0);
    EXPECT_EQ(LinesSince(mark)[2], "read A: 0 0 0");
    EXPECT_EQ(image::FormatMode, 1);
    EXPECT_EQ(Log(), Ops{kNotice});
}

TEST_F(TrackWriterTest, ATrackThatNeverTakesTheRewriteIsGivenUpAfterThreePasses) {
    // Without "times" the fault hits every write to this track, so no pass can succeed.
    UseA(disk_test::k144, "", "write c=5 h=0 code=30\n");
    image::FormatMode = 1;  // as with /F
    ASSERT_EQ(OpenAndPrepare(), 0);
    std::string data;
    int calls = 0;
    EXPECT_EQ(WriteAll(data, calls), 30);
    EXPECT_EQ(calls, 160);  // the writer went on after the track and failed only at the end
    Ops given;
    // Each pass formats and writes, and on failure formats and writes again: four operations,
    // twelve over the three passes.
    for (int pass = 0; pass < 3; ++pass)
        given.insert(given.end(), {"format", "write=30", "format", "write=30"});
    ExpectAllTracks(TrackOps(), {"format", "write"}, {{{5, 0}, given}});
    // The verdict's text is the end of the restore's to log, once.
    EXPECT_EQ(Log(), Ops{kNotice});
    EXPECT_EQ(image::RestoreError, 30);
    EXPECT_EQ(image::WriteComplete, 0);
    // The position still reaches the end because the remaining tracks were written; only
    // WriteComplete and RestoreError tell that the diskette is not good.
    EXPECT_EQ(image::CurrentCylinder, 80);
}

TEST_F(TrackWriterTest, AFailedPassThatALaterPassOvercomesIsNoFailure) {
    // The two faults are used up by the first write and by its rewrite in the same pass, so the
    // next pass finds a track that takes the data.
    UseA(disk_test::k144, "", "write c=5 h=0 code=30 times=2\n");
    ASSERT_EQ(OpenAndPrepare(), 0);
    std::string data;
    int calls = 0;
    EXPECT_EQ(WriteAll(data, calls), 0);
    EXPECT_EQ(Log(), Ops{kNotice});
    EXPECT_EQ(image::RestoreError, 0);
    EXPECT_EQ(image::WriteComplete, 1);
    EXPECT_EQ(DisketteBytes(), data);
}

TEST_F(TrackWriterTest, AWriteProtectedDisketteStopsAtTheFirstWriteWithNothingLogged) {
    UseA(disk_test::k144, ",ro");
    ASSERT_EQ(OpenAndPrepare(), 0);
    std::string data;
    int calls = 0;
    // Code 19 is not retried and does not switch to formatting, unlike code 30: the first call
    // returns it at once and no other track is tried.
    EXPECT_EQ(WriteAll(data, calls), 19);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(TrackOps(), (std::map<Track, Ops>{{{0, 0}, {"write=19"}}}));
    EXPECT_EQ(image::FirstError, 19);
    EXPECT_EQ(image::RestoreError, 19);
    EXPECT_TRUE(Log().empty());
}

TEST_F(TrackWriterTest, AWriteProtectedBlankDisketteStopsAtTheFirstFormat) {
    UseA(0, ",ro");
    ASSERT_EQ(OpenAndPrepare(), 0);
    std::string data;
    int calls = 0;
    EXPECT_EQ(WriteAll(data, calls), 19);
    EXPECT_EQ(TrackOps(), (std::map<Track, Ops>{{{0, 0}, {"format=19"}}}));
    EXPECT_EQ(image::FirstError, 19);
    EXPECT_EQ(image::RestoreError, 19);
    // The notice is there because the preparation had already chosen formatting, before the first
    // format met the write protection.
    EXPECT_EQ(Log(), Ops{kNotice});
}

TEST_F(TrackWriterTest, AFormatAnsweringSectorNotFoundThreeTimesResetsTheParameters) {
    UseA(0, "", "format c=0 h=0 code=27 times=3\n");
    ASSERT_EQ(OpenAndPrepare(), 0);
    std::string data;
    int calls = 0;
    ASSERT_EQ(WriteAll(data, calls), 0);
    Ops first = LinesSince(trackMark_);
    // If fewer lines were logged, resize fills up with empty strings, so the indexing below stays
    // valid and the comparisons fail instead.
    first.resize(8);
    EXPECT_EQ(first[0], "format A: 0 0 27");
    EXPECT_EQ(first[1], "format A: 0 0 27");
    EXPECT_EQ(first[2], "format A: 0 0 27");
    EXPECT_EQ(first[3], "setparams0 A: - - 0");
    EXPECT_EQ(first[4].rfind("getmedium A: - - ", 0), 0u);
    EXPECT_EQ(first[5], "setparams1 A: - - 0");
    // The format is tried again only after the parameters were reset, the medium queried and the
    // parameters set anew; this time it takes and the write follows.
    EXPECT_EQ(first[6], "format A: 0 0 0");
    EXPECT_EQ(first[7], "write A: 0 0 0");
    // The recovery took: no error to report.
    EXPECT_EQ(Log(), Ops{kNotice});
    EXPECT_EQ(image::WriteComplete, 1);
    EXPECT_EQ(DisketteBytes(), data);
}

TEST_F(TrackWriterTest, SectorsSmallerThanTheAnnouncedOnesStayInsideTheTrackBuffers) {
    // 256-byte sectors: each transfer hands over the 512 x 16 bytes the
    // layout announces (the record copies them all, which the sanitizer build
    // checks), of which the drive takes its 16 sectors of 256.
    SetGeometry(80, 2, 16, 256);
    UseA(0);
    std::size_t announced = 0;
    os2::ObserveDevIOCtl([&](const os2::DevIOCtlCall& c) {
        if (c.function == DSK_WRITETRACK) announced = c.dataIn.size();
    });
    ASSERT_EQ(OpenAndPrepare(), 0);
    EXPECT_EQ(image::TrackBytes, 16 * 256);
    std::string data;
    int calls = 0;
    USHORT rc = WriteAll(data, calls);
    // The observer refers to the local variable above, so it is removed before the ASSERT below,
    // which may leave the function.
    os2::ObserveDevIOCtl(nullptr);
    ASSERT_EQ(rc, 0);
    // 16 sectors announced at 512 bytes are 8192 bytes for each transfer, twice the 4096 bytes of
    // TrackBytes that reach the diskette.
    EXPECT_EQ(announced, 16u * 512);
    ExpectAllTracks(TrackOps(), {"format", "write"}, {});
    EXPECT_EQ(DisketteBytes(), data);
}

TEST_F(TrackWriterTest, PreparingAwayFromTheFirstTrackDoesNothing) {
    UseA(disk_test::k144);
    ASSERT_EQ(os2::OpenTargetDrive("a:"), 0);
    int calls = 0;
    // Installed after the open, so that only controls issued by the two preparations are counted.
    os2::ObserveDevIOCtl([&](const os2::DevIOCtlCall&) { ++calls; });
    image::CurrentCylinder = 1;
    EXPECT_EQ(os2::WriteNextTrack(1), 0);
    image::CurrentCylinder = 0;
    // Cylinder and head are tried one at a time, which shows that either of them being nonzero is
    // enough to skip the preparation.
    image::CurrentHead = 1;
    EXPECT_EQ(os2::WriteNextTrack(1), 0);
    os2::ObserveDevIOCtl(nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(image::TrackBuffer, nullptr);
}

}  // namespace
