// Where the sectors of a track transfer lie in a raw diskette in writing order, checked the way
// a drive finds sectors on a medium.
#pragma once

#include "platform/media/drive.h"

#include <cstdint>

namespace media {

struct TrackSpan {
    std::uint64_t offset = 0;
    std::uint32_t bytes = 0;
};

// 27 (sector not found) when the medium has no such track or sectors, or its sectors are of
// another size than `bytesPerSector`.
inline Code LocateTrack(const Geometry& medium, std::uint16_t bytesPerSector,
                        std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                        std::uint16_t count, TrackSpan& out) {
    if (bytesPerSector != medium.bytesPerSector || cylinder >= medium.cylinders ||
        head >= medium.heads || firstSector == 0 || count == 0 ||
        std::uint32_t{firstSector} + count - 1 > medium.sectorsPerTrack) {
        return code::kSectorNotFound;
    }
    const std::uint64_t track = std::uint64_t{cylinder} * medium.heads + head;
    out.offset = track * medium.TrackBytes() + std::uint64_t{firstSector - 1u} * bytesPerSector;
    out.bytes = std::uint32_t{count} * bytesPerSector;
    return code::kOk;
}

}  // namespace media
