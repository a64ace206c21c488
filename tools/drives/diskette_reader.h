// Reads a diskette into a raw image: the format from the drive and the boot
// sector (or as given), each unreadable track tried again, then read sector by
// sector, with the sectors that stay unreadable filled with a pattern. A run
// may cover some cylinders or one head only, and may go on from what an
// earlier one left (the state of each sector, as a rescue map keeps it).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/drive.h"
#include "tools/drives/rescue_map.h"

namespace tools {

// The 16 bytes repeated over every sector that could not be read.
inline constexpr char UnreadableFill[] = "-- UNREADABLE --";

// Tracks in a row at the start of a run that yield not one sector before the
// run is taken to have the wrong format and stops.
inline constexpr uint32_t DeadTracksForWrongFormat = 3;

struct CylinderRange {
    uint16_t First = 0;
    uint16_t Last = 0;  // inclusive
};

struct ReadSettings {
    std::optional<media::Geometry> Geometry;  // --geometry: read the diskette as this
    int TrackRetries = 3;                     // whole-track reads after the first one fails
    int SectorRetries = 1;                    // then per sector
    std::optional<CylinderRange> Cylinders;   // --cylinders: only these
    std::optional<uint16_t> Head;             // --heads: only this head
    bool KeepGoing = false;                   // read on through tracks that yield nothing
};

// The image being read and what is known of each of its sectors, in writing
// order (cylinder, head, sector).
struct RescueImage {
    std::vector<uint8_t> Bytes;
    std::vector<SectorState> Sectors;
};

struct SectorAddress {
    uint16_t Cylinder = 0;
    uint16_t Head = 0;
    uint16_t Sector = 0;  // from 1
    media::Code Code = 0;
};

struct ReadProgress {
    uint32_t TracksDone = 0;
    uint32_t Tracks = 0;  // the tracks this run reads
    uint32_t Retries = 0;
};

struct ReadHooks {
    // Once the format is known and before any track is read: sizes the image
    // for it (all untried, or as a map left it); without it the image is all
    // untried. Throws to stop the run.
    std::function<void(const media::Geometry&, RescueImage&)> Prepare;
    // After each track whose sectors this run found out more about (read or
    // unreadable), also one the run ended or was interrupted inside. Throws
    // to stop the run.
    std::function<void(uint16_t cylinder, uint16_t head, const RescueImage&)> TrackDone;
    std::function<void(const ReadProgress&)> Progress;
};

struct ReadOutcome {
    media::Code Stop = 0;  // 0, or the code that ended the run before the last track
    bool Interrupted = false;
    bool WrongFormat = false;  // the first tracks yielded nothing: stopped
    media::Geometry Geometry;
    std::string FormatSource;               // "the drive", "the boot sector", "--geometry"
    std::vector<SectorAddress> Unreadable;  // tried in this run and still unreadable
    uint32_t SectorsRead = 0;               // in this run
    ReadProgress Progress;
    SectorAddress StoppedAt;
};

// Reads the diskette in `drive` (opened, locked and closed here, its own
// parameters put back at the end) into `image`.
ReadOutcome ReadDiskette(media::Drive& drive, const ReadSettings& settings, RescueImage& image,
                         const ReadHooks& hooks, const std::atomic<bool>* cancel);

}  // namespace tools
