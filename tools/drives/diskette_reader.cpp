#include "tools/drives/diskette_reader.h"

#include <cstring>

#include "image/checksum.h"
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
    if (drive.SetParams(media::SetCommand::kReplaceMedium, media::ParamsFor(described, type)) ==
        0) {
        std::vector<uint8_t> last(described.bytesPerSector);
        if (drive.ReadTrack(described.cylinders - 1, described.heads - 1, described.sectorsPerTrack,
                            1, last) == 0)
            return described;
    }
    drive.SetParams(media::SetCommand::kFromMedium, media::DriveParams{});
    return std::nullopt;
}

void ReadTracks(media::Drive& drive, const media::Geometry& g, const ReadSettings& settings,
                const ReadSink& sink, const ReadProgressFn& progress,
                const std::atomic<bool>* cancel, ReadOutcome& outcome) {
    std::vector<uint8_t> track(g.TrackBytes());
    uint16_t checksum = 0;
    for (uint16_t c = 0; c < g.cylinders && !outcome.Stop && !outcome.Interrupted; ++c) {
        for (uint16_t h = 0; h < g.heads; ++h) {
            if (cancel && cancel->load()) {
                outcome.Interrupted = true;
                outcome.StoppedAt = {c, h, 0, 0};
                break;
            }
            media::Code code = 1;
            for (int attempt = 0; attempt <= settings.TrackRetries && code != 0; ++attempt) {
                if (attempt > 0) ++outcome.Progress.Retries;
                code = drive.ReadTrack(c, h, 1, g.sectorsPerTrack, track);
                if (EndsTheRun(code)) break;
            }
            if (code != 0 && !EndsTheRun(code)) {
                // Sector by sector, so that one bad sector costs only itself.
                code = 0;
                for (uint16_t s = 1; s <= g.sectorsPerTrack; ++s) {
                    const std::span<uint8_t> sector(track.data() + (s - 1) * g.bytesPerSector,
                                                    g.bytesPerSector);
                    media::Code sectorCode = 1;
                    for (int attempt = 0; attempt <= settings.SectorRetries && sectorCode != 0;
                         ++attempt) {
                        ++outcome.Progress.Retries;
                        sectorCode = drive.ReadTrack(c, h, s, 1, sector);
                        if (EndsTheRun(sectorCode)) break;
                    }
                    if (EndsTheRun(sectorCode)) {
                        code = sectorCode;
                        break;
                    }
                    if (sectorCode != 0) {
                        Fill(sector);
                        outcome.Unreadable.push_back({c, h, s, sectorCode});
                    }
                }
            }
            if (code != 0) {
                outcome.Stop = code;
                outcome.StoppedAt = {c, h, 0, code};
                break;
            }
            checksum = image::ChecksumOf(track.data(), track.size(), checksum);
            sink(track);
            ++outcome.Progress.TracksDone;
            if (progress) progress(outcome.Progress);
        }
    }
    outcome.Checksum = checksum;
}

}  // namespace

ReadOutcome ReadDiskette(media::Drive& drive, const ReadSettings& settings, const ReadSink& sink,
                         const ReadProgressFn& progress, const std::atomic<bool>* cancel) {
    ReadOutcome outcome;
    if (media::Code code = drive.Open(); code != 0) {
        outcome.Stop = code;
        return outcome;
    }
    drive.Lock();
    media::DriveParams defaults;
    const auto finish = [&] {
        drive.SetParams(media::SetCommand::kFromMedium, defaults);
        drive.Unlock();
        drive.Close();
    };
    if (media::Code code = drive.GetDefaultParams(defaults); code != 0) {
        outcome.Stop = code;
        drive.Unlock();
        drive.Close();
        return outcome;
    }

    if (settings.Geometry) {
        outcome.Geometry = *settings.Geometry;
        outcome.FormatSource = "--geometry";
        const media::Code code =
            drive.SetParams(media::SetCommand::kReplaceMedium,
                            media::ParamsFor(outcome.Geometry, defaults.deviceType));
        if (code != 0) outcome.Stop = code;
    } else {
        media::DriveParams medium;
        if (const media::Code code = drive.GetMediumParams(medium); code != 0) {
            outcome.Stop = code;
        } else {
            outcome.Geometry = medium.geometry();
            outcome.FormatSource = "the drive";
            if (auto described = BootSectorChoice(drive, outcome.Geometry, defaults.deviceType)) {
                outcome.Geometry = *described;
                outcome.FormatSource = "the boot sector";
            }
        }
    }
    const media::Geometry g = outcome.Geometry;
    if (outcome.Stop || g.TrackBytes() == 0 || g.heads == 0 || g.cylinders == 0) {
        if (!outcome.Stop) outcome.Stop = media::code::kGeneralFailure;
        finish();
        return outcome;
    }

    outcome.Progress.Tracks = uint32_t{g.cylinders} * g.heads;
    try {
        ReadTracks(drive, g, settings, sink, progress, cancel, outcome);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return outcome;
}

}  // namespace tools
