// Reads a diskette into a raw image: the format from the drive and the boot
// sector (or as given), each unreadable track tried again, then read sector by
// sector, with the sectors that stay unreadable filled with a pattern.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/media/drive.h"

namespace tools {

// The 16 bytes repeated over every sector that could not be read.
inline constexpr char UnreadableFill[] = "-- UNREADABLE --";

struct ReadSettings {
    std::optional<media::Geometry> Geometry;  // --geometry: read the diskette as this
    int TrackRetries = 3;                     // whole-track reads after the first one fails
    int SectorRetries = 1;                    // then per sector
};

struct SectorAddress {
    uint16_t Cylinder = 0;
    uint16_t Head = 0;
    uint16_t Sector = 0;  // from 1
    media::Code Code = 0;
};

struct ReadProgress {
    uint32_t TracksDone = 0;
    uint32_t Tracks = 0;
    uint32_t Retries = 0;
};
using ReadProgressFn = std::function<void(const ReadProgress&)>;
// Receives each track in writing order; throws to stop the run.
using ReadSink = std::function<void(std::span<const uint8_t> track)>;

struct ReadOutcome {
    media::Code Stop = 0;  // 0, or the code that ended the run before the last track
    bool Interrupted = false;
    media::Geometry Geometry;
    std::string FormatSource;  // "the drive", "the boot sector", "--geometry"
    std::vector<SectorAddress> Unreadable;
    ReadProgress Progress;
    uint16_t Checksum = 0;  // over the image as read (fill included)
    SectorAddress StoppedAt;
};

// Reads the whole diskette in `drive` (opened, locked and closed here, its own
// parameters put back at the end).
ReadOutcome ReadDiskette(media::Drive& drive, const ReadSettings& settings, const ReadSink& sink,
                         const ReadProgressFn& progress, const std::atomic<bool>* cancel);

}  // namespace tools
