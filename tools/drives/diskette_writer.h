// Writes a raw diskette image onto a drive the way the restorers do: check the
// drive, format where the diskette's format does not fit or a track fails,
// write, read back and compare each track, three passes a track.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "image/device_params.h"
#include "platform/media/drive.h"

namespace tools {

struct WriteSettings {
    bool FormatAll = false;  // --format: format every track
    bool Verify = true;      // read back and compare each track (--no-verify: off)
};

struct TrackAddress {
    uint16_t Cylinder = 0;
    uint16_t Head = 0;
    media::Code Code = 0;  // the last failure's code
};

struct WriteProgress {
    uint32_t TracksDone = 0;
    uint32_t Tracks = 0;
    uint32_t Retries = 0;  // failed formats, writes and read-backs that were tried again
    bool Formatting = false;
};
using WriteProgressFn = std::function<void(const WriteProgress&)>;

struct WriteOutcome {
    // 0, or the code that stopped the whole write (no diskette, write-protected,
    // a format that failed, a drive that cannot be used).
    media::Code Stop = 0;
    bool Interrupted = false;           // the cancel flag was raised between tracks
    std::vector<TrackAddress> GivenUp;  // tracks whose three passes all failed
    WriteProgress Progress;
    uint16_t Checksum = 0;   // over the tracks as read back (as written with Verify off)
    bool Formatted = false;  // at least one track was formatted
    TrackAddress StoppedAt;
};

// Writes `image` (cylinder, head, sector order; `fields` give its geometry and
// the parameters sent to the drive for it) onto `drive`, which is opened,
// locked and closed again here; the drive's own parameters are put back
// before returning, also when `cancel` stops the run between two tracks.
WriteOutcome WriteDiskette(media::Drive& drive, std::span<const uint8_t> image,
                           const image::DeviceParamsFields& fields, const WriteSettings& settings,
                           const WriteProgressFn& progress, const std::atomic<bool>* cancel);

}  // namespace tools
