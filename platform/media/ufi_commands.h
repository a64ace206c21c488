// The UFI commands of USB floppy drives, built and read as bytes (big-endian fields).
#pragma once

#include "platform/media/drive.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace media {

using UfiCdb = std::array<std::uint8_t, 12>;

UfiCdb TestUnitReadyCdb();
UfiCdb RequestSenseCdb(std::uint8_t allocation);
UfiCdb ReadFormatCapacitiesCdb(std::uint16_t allocation);
// FORMAT UNIT of one track: 04 17 <track> 00 00 00 00 00 0C 00 00 00.
UfiCdb FormatUnitCdb(std::uint8_t track);
// Its parameter list: 00 B0|side 00 08, block count (4 bytes), 00, block length (3 bytes).
std::array<std::uint8_t, 12> FormatUnitParameters(std::uint8_t side, std::uint32_t blocks,
                                                  std::uint32_t blockLength);

struct FormatCapacity {
    std::uint32_t blocks = 0;
    std::uint32_t blockLength = 0;
    bool operator==(const FormatCapacity&) const = default;
};
enum class MediumState : std::uint8_t { kUnformatted = 1, kFormatted = 2, kNoMedium = 3 };
struct FormatCapacities {
    FormatCapacity current;
    MediumState state = MediumState::kNoMedium;
    std::vector<FormatCapacity> formattable;  // what FORMAT UNIT can make
};
// Reads the answer of READ FORMAT CAPACITIES; nothing when it is too short or malformed.
std::optional<FormatCapacities> ParseFormatCapacities(std::span<const std::uint8_t> answer);

// The return code for a sense key and its additional code and qualifier.
Code SenseCode(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

}  // namespace media
