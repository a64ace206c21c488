/*
 * Puts a raw image on a diskette track by track and reports the result in a WriteOutcome. The
 * drive is claimed first, then a look at its diskette decides whether every track is formatted,
 * then a loop hands each track to image::WriteTrackPasses, which works the drive through
 * DriveTrackSteps. Loop, steps and format decision share that one outcome, and a nonzero Stop in
 * it keeps further tracks from being started. A stop or a cancel still passes through the lines
 * that restore and release the drive.
 */
#include "tools/drives/diskette_writer.h"

#include <algorithm>
#include <cstring>

#include "image/checksum.h"
#include "image/track_passes.h"

namespace tools {
namespace {

constexpr int FormatAttempts = 3;

// Finds the smallest code for which 128 << code holds the sector: 512 bytes pass 128 and 256 and
// give 2. The cap of 7 ends the search for sizes above 16384.
uint8_t SizeCode(uint16_t bytesPerSector) {
    uint8_t code = 0;
    while ((128u << code) < bytesPerSector && code < 7) ++code;
    return code;
}

media::DriveParams TargetParams(const image::DeviceParamsFields& f, media::DeviceType type) {
    media::DriveParams p;
    p.bpb = f.Bpb;
    // A diskette has no hidden sectors and no large sector count.
    p.bpb.hiddenSectors = 0;
    p.bpb.largeTotalSectors = 0;
    p.cylinders = f.Cylinders;
    p.deviceType = type;
    p.attributes = 0;
    return p;
}

// One track's steps on a media drive; the image's track is in `data`.
class DriveTrackSteps : public image::TrackSteps {
public:
    // Keeps references to the drive, the target and the outcome, so all three must outlive the
    // steps. The read-back buffer is sized once and reused for each track.
    DriveTrackSteps(media::Drive& drive, const media::DriveParams& target, bool verify,
                    WriteOutcome& outcome)
        : drive_(drive),
          target_(target),
          verify_(verify),
          outcome_(outcome),
          readBack_(target.geometry().TrackBytes()) {}

    // The span is kept, not copied, so the image must stay in place while the track is worked on.
    // Clearing the last code keeps an earlier track's failure from being reported for this one.
    void SetTrack(uint16_t cylinder, uint16_t head, std::span<const uint8_t> data) {
        cylinder_ = cylinder;
        head_ = head;
        data_ = data;
        lastCode_ = 0;
    }
    media::Code LastCode() const { return lastCode_; }
    std::span<const uint8_t> ReadBackData() const { return readBack_; }

    // Sector IDs are numbered from 1 and carry the same cylinder and head the drive is told to
    // format. A write-protected or absent diskette ends the attempts at once, since another try
    // cannot change that.
    uint16_t Format(bool) override {
        std::vector<media::SectorId> ids;
        for (uint16_t s = 1; s <= target_.bpb.sectorsPerTrack; ++s)
            ids.push_back({static_cast<uint8_t>(cylinder_), static_cast<uint8_t>(head_),
                           static_cast<uint8_t>(s), SizeCode(target_.bpb.bytesPerSector)});
        media::Code code = 0;
        for (int attempt = 0; attempt < FormatAttempts; ++attempt) {
            code = drive_.FormatTrack(cylinder_, head_, ids);
            if (code == 0 || code == media::code::kWriteProtect || code == media::code::kNotReady)
                break;
            Failed(code);
        }
        if (code == 0) outcome_.Formatted = true;
        return Result(code);
    }

    uint16_t Write(bool) override {
        return Result(drive_.WriteTrack(cylinder_, head_, 1, target_.bpb.sectorsPerTrack, data_));
    }

    uint16_t ReadBack() override {
        // Without verifying, success is reported unread, and readBack_ then holds nothing of this
        // track.
        if (!verify_) return 0;
        media::Code code =
            drive_.ReadTrack(cylinder_, head_, 1, target_.bpb.sectorsPerTrack, readBack_);
        if (code == 0 && !std::equal(data_.begin(), data_.end(), readBack_.begin()))
            code = media::code::kReadFault;  // read back, but not what was written
        return Result(code);
    }

    // The drive needs the target's layout before the first FormatTrack, as the diskette's own
    // format may differ or be missing.
    void EnterFormatMode() override {
        drive_.SetParams(media::SetCommand::kReplaceMedium, target_);
        outcome_.Progress.Formatting = true;
    }

private:
    void Failed(media::Code code) {
        lastCode_ = code;
        ++outcome_.Progress.Retries;
    }
    // Passes the code on unchanged. Write-protect and not-ready are remembered for LastCode but
    // not counted as retries.
    uint16_t Result(media::Code code) {
        if (code != 0 && code != media::code::kWriteProtect && code != media::code::kNotReady)
            Failed(code);
        else if (code != 0) lastCode_ = code;
        return code;
    }

    media::Drive& drive_;
    const media::DriveParams& target_;
    bool verify_;
    WriteOutcome& outcome_;
    std::vector<uint8_t> readBack_;
    std::span<const uint8_t> data_;
    uint16_t cylinder_ = 0;
    uint16_t head_ = 0;
    media::Code lastCode_ = 0;
};

// Whether the diskette in the drive already has the image's format.
bool SameFormat(const media::DriveParams& medium, const media::DriveParams& target) {
    // The track layout must match exactly, but the diskette may have more cylinders: a 40-cylinder
    // image fits an 80-cylinder format, not the reverse.
    return medium.bpb.bytesPerSector == target.bpb.bytesPerSector &&
           medium.bpb.sectorsPerTrack == target.bpb.sectorsPerTrack &&
           medium.bpb.heads == target.bpb.heads && medium.cylinders >= target.cylinders;
}

// Opens and locks a diskette drive and fetches its own parameters; on a
// failure the drive is let go again and the code returned.
media::Code ClaimDrive(media::Drive& drive, media::DriveParams& defaults) {
    // The kind is checked before the drive is opened. A nonzero return leaves nothing for the
    // caller to release, which is why WriteDiskette may return on it straight away.
    if (drive.Kind() != media::DriveKind::kDiskette)
        return drive.Kind() == media::DriveKind::kNone ? media::code::kInvalidDrive
                                                       : media::code::kNotSupported;
    if (media::Code code = drive.Open(); code != 0) return code;
    drive.Lock();
    if (media::Code code = drive.GetDefaultParams(defaults); code != 0) {
        drive.Unlock();
        drive.Close();
        return code;
    }
    return 0;
}

// The diskette keeps its format when it has the image's and its first track
// reads; otherwise every track is formatted. An empty drive stops the write.
bool FormatEveryTrack(media::Drive& drive, const media::DriveParams& target, bool formatAll,
                      WriteOutcome& outcome) {
    media::DriveParams medium;
    const media::Code mediumCode = drive.GetMediumParams(medium);
    // With Stop set, the caller neither enters format mode nor writes a track, whatever is
    // returned here.
    if (mediumCode == media::code::kNotReady) {
        outcome.Stop = mediumCode;
        return formatAll;
    }
    if (formatAll) return true;
    const media::Geometry geometry = target.geometry();
    std::vector<uint8_t> probe(geometry.TrackBytes());
    // The order matters: `medium` is compared only if it was fetched, and the probe read is made
    // only if the formats agree. Any failure on the way means formatting.
    return mediumCode != 0 || !SameFormat(medium, target) ||
           drive.ReadTrack(0, 0, 1, geometry.sectorsPerTrack, probe) != 0;
}

// Every track in order, each with its three passes, until one stops the
// write or `cancel` is raised between two tracks; the checksum is taken over
// the tracks as read back (as written without verifying).
void WriteTracks(DriveTrackSteps& steps, std::span<const uint8_t> image,
                 const media::Geometry& geometry, bool formatMode, const WriteSettings& settings,
                 const WriteProgressFn& progress, const std::atomic<bool>* cancel,
                 WriteOutcome& outcome) {
    image::ResetChecksum();
    uint16_t checksum = 0;
    const uint32_t trackBytes = geometry.TrackBytes();
    // The breaks below leave only the head loop, so this condition ends the cylinder loop. It also
    // skips all tracks when Stop was set before the call.
    for (uint16_t c = 0; c < geometry.cylinders && !outcome.Stop && !outcome.Interrupted; ++c) {
        for (uint16_t h = 0; h < geometry.heads; ++h) {
            if (cancel && cancel->load()) {
                outcome.Interrupted = true;
                outcome.StoppedAt = {c, h, 0};
                break;
            }
            // With 2 heads and 9216-byte tracks, cylinder 1 head 1 starts at (1 * 2 + 1) * 9216 =
            // 27648. The image must cover the whole geometry, as subspan requires.
            const std::span<const uint8_t> track =
                image.subspan((std::size_t{c} * geometry.heads + h) * trackBytes, trackBytes);
            steps.SetTrack(c, h, track);
            const image::TrackPassOutcome pass = image::WriteTrackPasses(steps, formatMode, true);
            if (pass.Stop) {
                outcome.Stop = pass.Stop;
                outcome.StoppedAt = {c, h, pass.Stop};
                break;
            }
            // A track given up does not end the write; it is listed with its last code and still
            // counts as done.
            if (!pass.Written) outcome.GivenUp.push_back({c, h, steps.LastCode()});
            const std::span<const uint8_t> done =
                settings.Verify && pass.Written ? steps.ReadBackData() : track;
            // The value so far goes into the next call, making one checksum over all tracks. A
            // track given up enters with the image's bytes, since its read-back does not match
            // them.
            checksum = image::ChecksumOf(done.data(), done.size(), checksum);
            ++outcome.Progress.TracksDone;
            if (progress) progress(outcome.Progress);
        }
    }
    outcome.Checksum = checksum;
}

}  // namespace

WriteOutcome WriteDiskette(media::Drive& drive, std::span<const uint8_t> image,
                           const image::DeviceParamsFields& fields, const WriteSettings& settings,
                           const WriteProgressFn& progress, const std::atomic<bool>* cancel) {
    WriteOutcome outcome;
    media::DriveParams defaults;
    outcome.Stop = ClaimDrive(drive, defaults);
    if (outcome.Stop) return outcome;

    const media::DriveParams target = TargetParams(fields, defaults.deviceType);
    const media::Geometry geometry = target.geometry();
    outcome.Progress.Tracks = uint32_t{geometry.cylinders} * geometry.heads;
    DriveTrackSteps steps(drive, target, settings.Verify, outcome);
    const bool formatMode = FormatEveryTrack(drive, target, settings.FormatAll, outcome);
    if (formatMode && !outcome.Stop) steps.EnterFormatMode();
    WriteTracks(steps, image, geometry, formatMode, settings, progress, cancel, outcome);

    // Back to the diskette's own format for whoever uses the drive next.
    drive.SetParams(media::SetCommand::kFromMedium, defaults);
    // Released last, because the parameters above must be set while the drive is still open and
    // locked.
    drive.Unlock();
    drive.Close();
    return outcome;
}

}  // namespace tools
