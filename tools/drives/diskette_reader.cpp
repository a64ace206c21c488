/*
 * Reads a diskette, or the part of it still missing, into a RescueImage that keeps a state for
 * each sector beside the bytes. ReadDiskette opens and locks the drive, settles the format,
 * prepares the image and hands over to ReadTracks, which skips finished tracks and gives the
 * others to TrackReader. That class tries a whole track first and falls back to single sectors.
 * The sector states tell a later run what is left to do, and a shared ReadOutcome collects counts,
 * bad sectors and the reason for an early end.
 */
#include "tools/drives/diskette_reader.h"

#include <algorithm>
#include <cstring>

#include "image/device_params.h"
#include "platform/media/standard_formats.h"
#include "tools/images/geometry.h"

namespace tools {
namespace {

// Codes after which no further track can be read: the diskette is gone or the
// drive cannot be used.
bool EndsTheRun(media::Code code) {
    return code == media::code::kNotReady || code == media::code::kInvalidDrive ||
           code == media::code::kAccessDenied || code == media::code::kNotSupported;
}

// Repeats a 16-byte pattern; a sector of 512 bytes holds it 32 times.
void Fill(std::span<uint8_t> sector) {
    for (std::size_t i = 0; i < sector.size(); ++i) sector[i] = UnreadableFill[i % 16];
}

// The geometry the boot sector describes, when it holds one that differs from
// the drive's and the diskette really has its last track.
std::optional<media::Geometry> BootSectorChoice(media::Drive& drive, const media::Geometry& now,
                                                media::DeviceType type) {
    std::vector<uint8_t> sector(now.bytesPerSector);
    if (sector.size() < 512 || drive.ReadTrack(0, 0, 1, 1, sector) != 0) return std::nullopt;
    std::string why;
    const auto fields = BootSectorGeometry(sector, why);
    if (!fields) return std::nullopt;
    const media::Geometry described = GeometryOf(*fields);
    if (described == now) return std::nullopt;
    // The described format has to be set before the test read, since its last sector may lie
    // outside the current one. With 40 cylinders, 2 heads and 9 sectors the test reads cylinder
    // 39, head 1, sector 9. On success the drive stays in that format for the run.
    if (drive.SetParams(media::SetCommand::kReplaceMedium, media::ParamsFor(described, type)) ==
        0) {
        std::vector<uint8_t> last(described.bytesPerSector);
        if (drive.ReadTrack(described.cylinders - 1, described.heads - 1, described.sectorsPerTrack,
                            1, last) == 0)
            return described;
    }
    // The test failed, so the drive is told to go back to the medium's own format, which the
    // caller then reads with.
    drive.SetParams(media::SetCommand::kFromMedium, media::DriveParams{});
    return std::nullopt;
}

// Sectors count from 1, cylinders and heads from 0. With 2 heads and 18 sectors, cylinder 1, head
// 1, sector 3 gives (1 * 2 + 1) * 18 + 2 = 56.
std::size_t SectorIndex(const media::Geometry& g, uint16_t c, uint16_t h, uint16_t s) {
    return (std::size_t{c} * g.heads + h) * g.sectorsPerTrack + (s - 1);
}

// Reads the sectors of one track that are not read yet into the image: the
// whole track at once when none of it is, else (and when that fails) sector
// by sector, so that one bad sector costs only itself.
class TrackReader {
public:
    TrackReader(media::Drive& drive, const media::Geometry& g, const ReadSettings& settings,
                RescueImage& image, ReadOutcome& outcome, const std::atomic<bool>* cancel)
        : drive_(drive),
          g_(g),
          settings_(settings),
          image_(image),
          outcome_(outcome),
          cancel_(cancel),
          track_(g.TrackBytes()) {}

    // 0, or the code after which no further track can be read.
    media::Code Read(uint16_t c, uint16_t h) {
        const std::size_t first = SectorIndex(g_, c, h, 1);
        bool whole = true;
        for (uint16_t s = 0; s < g_.sectorsPerTrack; ++s)
            whole = whole && image_.Sectors[first + s] != SectorState::Finished;
        // One finished sector is enough to skip this, as copying a whole track would overwrite
        // data already rescued.
        if (whole) {
            const media::Code code = ReadWholeTrack(c, h, first);
            if (code == 0 || EndsTheRun(code)) return code;
        }
        for (uint16_t s = 1; s <= g_.sectorsPerTrack; ++s) {
            if (image_.Sectors[first + s - 1] == SectorState::Finished) continue;
            if (cancel_ && cancel_->load()) {
                // This path returns 0 as well, so the caller has to look at Interrupted to tell a
                // cancelled track from a completed one.
                outcome_.Interrupted = true;
                outcome_.StoppedAt = {c, h, s, 0};
                return 0;
            }
            // Other codes are dropped here; ReadSector has already recorded the bad sector, and
            // the next one is still tried.
            if (const media::Code code = ReadSector(c, h, s); EndsTheRun(code)) return code;
        }
        return 0;
    }

private:
    media::Code ReadWholeTrack(uint16_t c, uint16_t h, std::size_t first) {
        // A nonzero start value lets the loop begin. TrackRetries of 2 allows 3 reads, of which 2
        // count as retries.
        media::Code code = 1;
        for (int attempt = 0; attempt <= settings_.TrackRetries && code != 0; ++attempt) {
            if (attempt > 0) ++outcome_.Progress.Retries;
            code = drive_.ReadTrack(c, h, 1, g_.sectorsPerTrack, track_);
            if (EndsTheRun(code)) return code;
        }
        if (code != 0) return code;
        std::copy(track_.begin(), track_.end(), image_.Bytes.begin() + first * g_.bytesPerSector);
        std::fill_n(image_.Sectors.begin() + first, g_.sectorsPerTrack, SectorState::Finished);
        outcome_.SectorsRead += g_.sectorsPerTrack;
        return 0;
    }

    // A sector that stays unreadable is filled, unless an earlier run found
    // it bad already: what IMAGE holds for it then stays.
    media::Code ReadSector(uint16_t c, uint16_t h, uint16_t s) {
        const std::span<uint8_t> sector(track_.data(), g_.bytesPerSector);
        media::Code code = 1;
        for (int attempt = 0; attempt <= settings_.SectorRetries && code != 0; ++attempt) {
            ++outcome_.Progress.Retries;
            code = drive_.ReadTrack(c, h, s, 1, sector);
            // Leaves the sector's state untouched, so a later run sees it as still to be read.
            if (EndsTheRun(code)) return code;
        }
        const std::size_t index = SectorIndex(g_, c, h, s);
        const auto at = image_.Bytes.begin() + index * g_.bytesPerSector;
        SectorState& state = image_.Sectors[index];
        if (code == 0) {
            std::copy(sector.begin(), sector.end(), at);
            state = SectorState::Finished;
            ++outcome_.SectorsRead;
        } else {
            // The old state must be tested before the next line overwrites it.
            if (state != SectorState::Bad) Fill(std::span<uint8_t>(&*at, g_.bytesPerSector));
            state = SectorState::Bad;
            outcome_.Unreadable.push_back({c, h, s, code});
        }
        return code;
    }

    media::Drive& drive_;
    const media::Geometry& g_;
    const ReadSettings& settings_;
    RescueImage& image_;
    ReadOutcome& outcome_;
    const std::atomic<bool>* cancel_;
    // Holds one track; ReadSector uses the first sector's worth of it.
    std::vector<uint8_t> track_;
};

struct TrackRange {
    CylinderRange Cylinders;
    uint16_t FirstHead = 0;
    uint16_t LastHead = 0;
};

// Both ends are inclusive: 80 cylinders give 0 to 79. A count of 0 would wrap to 65535 here;
// ReadDiskette refuses it beforehand.
TrackRange RangeOf(const media::Geometry& g, const ReadSettings& settings) {
    TrackRange range{
        {0, static_cast<uint16_t>(g.cylinders - 1)}, 0, static_cast<uint16_t>(g.heads - 1)};
    if (settings.Cylinders) range.Cylinders = *settings.Cylinders;
    if (settings.Head) range.FirstHead = range.LastHead = *settings.Head;
    return range;
}

bool AllOf(const RescueImage& image, std::size_t first, uint16_t count, SectorState state) {
    for (uint16_t s = 0; s < count; ++s)
        if (image.Sectors[first + s] != state) return false;
    return true;
}

// Counts the tracks with at least one sector not finished, the same test by which ReadTracks
// skips, so TracksDone can reach this total.
uint32_t TracksToRead(const media::Geometry& g, const TrackRange& range, const RescueImage& image) {
    uint32_t tracks = 0;
    for (uint32_t c = range.Cylinders.First; c <= range.Cylinders.Last; ++c)
        for (uint32_t h = range.FirstHead; h <= range.LastHead; ++h)
            tracks +=
                !AllOf(image, SectorIndex(g, c, h, 1), g.sectorsPerTrack, SectorState::Finished);
    return tracks;
}

void ReadTracks(media::Drive& drive, const media::Geometry& g, const ReadSettings& settings,
                RescueImage& image, const ReadHooks& hooks, const std::atomic<bool>* cancel,
                ReadOutcome& outcome) {
    const TrackRange range = RangeOf(g, settings);
    outcome.Progress.Tracks = TracksToRead(g, range, image);
    TrackReader reader(drive, g, settings, image, outcome, cancel);
    uint32_t deadTracks = 0;
    for (uint32_t c = range.Cylinders.First; c <= range.Cylinders.Last; ++c) {
        for (uint32_t h = range.FirstHead; h <= range.LastHead; ++h) {
            const std::size_t first = SectorIndex(g, c, h, 1);
            if (AllOf(image, first, g.sectorsPerTrack, SectorState::Finished)) continue;
            const SectorAddress here{static_cast<uint16_t>(c), static_cast<uint16_t>(h), 0, 0};
            if (cancel && cancel->load()) {
                outcome.Interrupted = true;
                outcome.StoppedAt = here;
                return;
            }
            const auto states = image.Sectors.begin() + first;
            // A copy, because Read changes the states in place; comparing afterwards shows whether
            // TrackDone has anything new to keep. A bad sector that stays bad is no change.
            const std::vector<SectorState> before(states, states + g.sectorsPerTrack);
            const bool fresh = AllOf(image, first, g.sectorsPerTrack, SectorState::Untried);
            const uint32_t readBefore = outcome.SectorsRead;
            const media::Code code = reader.Read(here.Cylinder, here.Head);
            // What the track gave is kept, even when the run ends inside it.
            if (hooks.TrackDone && !std::equal(before.begin(), before.end(), states))
                hooks.TrackDone(here.Cylinder, here.Head, image);
            if (code != 0) {
                outcome.Stop = code;
                outcome.StoppedAt = {here.Cylinder, here.Head, 0, code};
                return;
            }
            // The reader has set StoppedAt to the exact sector; the track is not counted as done.
            if (outcome.Interrupted) return;
            ++outcome.Progress.TracksDone;
            if (hooks.Progress) hooks.Progress(outcome.Progress);
            // Only tracks with no earlier try count as dead, so a resumed run over known bad
            // sectors does not look like a wrong format. One sector read anywhere in this run
            // switches the check off, as SectorsRead is then no longer 0.
            if (fresh && outcome.SectorsRead == readBefore) ++deadTracks;
            if (!settings.KeepGoing && outcome.SectorsRead == 0 &&
                deadTracks >= DeadTracksForWrongFormat) {
                outcome.WrongFormat = true;
                outcome.StoppedAt = here;
                return;
            }
        }
    }
}

// The format to read: --geometry, else the drive's, else the boot sector's
// when it describes another that the diskette really has. 0 or the code that
// ends the run.
media::Code ChooseFormat(media::Drive& drive, const ReadSettings& settings, media::DeviceType type,
                         ReadOutcome& outcome) {
    if (settings.Geometry) {
        outcome.Geometry = *settings.Geometry;
        outcome.FormatSource = "--geometry";
        return drive.SetParams(media::SetCommand::kReplaceMedium,
                               media::ParamsFor(outcome.Geometry, type));
    }
    media::DriveParams medium;
    if (const media::Code code = drive.GetMediumParams(medium); code != 0) return code;
    outcome.Geometry = medium.geometry();
    outcome.FormatSource = "the drive";
    if (auto described = BootSectorChoice(drive, outcome.Geometry, type)) {
        outcome.Geometry = *described;
        outcome.FormatSource = "the boot sector";
    }
    return 0;
}

}  // namespace

ReadOutcome ReadDiskette(media::Drive& drive, const ReadSettings& settings, RescueImage& image,
                         const ReadHooks& hooks, const std::atomic<bool>* cancel) {
    ReadOutcome outcome;
    if (media::Code code = drive.Open(); code != 0) {
        outcome.Stop = code;
        return outcome;
    }
    drive.Lock();
    media::DriveParams defaults;
    // Without the defaults there is nothing to restore, so this path only unlocks and closes.
    if (media::Code code = drive.GetDefaultParams(defaults); code != 0) {
        outcome.Stop = code;
        drive.Unlock();
        drive.Close();
        return outcome;
    }
    // Shared by the exits from here on. The parameters go back before the unlock and close, while
    // the drive is still open.
    const auto finish = [&] {
        drive.SetParams(media::SetCommand::kFromMedium, defaults);
        drive.Unlock();
        drive.Close();
    };
    outcome.Stop = ChooseFormat(drive, settings, defaults.deviceType, outcome);
    const media::Geometry g = outcome.Geometry;
    // Caught before RangeOf subtracts 1 from the counts and before the division by the sector
    // size.
    if (!outcome.Stop && (g.TrackBytes() == 0 || g.heads == 0 || g.cylinders == 0))
        outcome.Stop = media::code::kGeneralFailure;
    if (outcome.Stop) {
        finish();
        return outcome;
    }
    try {
        // Prepare must leave image sized for g, since the reading code indexes it unchecked; it
        // may bring in states of an earlier run. Without it the image starts blank: 1474560 bytes
        // in 512-byte sectors give 2880 untried entries.
        if (hooks.Prepare) {
            hooks.Prepare(g, image);
        } else {
            image.Bytes.assign(g.TotalBytes(), 0);
            image.Sectors.assign(g.TotalBytes() / g.bytesPerSector, SectorState::Untried);
        }
        ReadTracks(drive, g, settings, image, hooks, cancel, outcome);
    } catch (...) {
        // Hooks and allocations can throw; the drive is restored and released before the exception
        // travels on.
        finish();
        throw;
    }
    finish();
    return outcome;
}

}  // namespace tools
