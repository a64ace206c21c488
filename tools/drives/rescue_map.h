// The map of a rescue read, in GNU ddrescue's mapfile format, so that
// ddrescue and ddrescuelog read it and a later run goes on from it: heading
// comments, the status line "POS STATUS PASS", then one "POS SIZE STATUS"
// line a block, the blocks contiguous from 0 to the image's size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// What is known of one sector, by its mapfile status character.
enum class SectorState : char {
    Untried = '?',
    NonTrimmed = '*',  // ddrescue's: a failed block not yet trimmed
    NonScraped = '/',  // ddrescue's: a failed block not yet read sector by sector
    Bad = '-',         // tried sector by sector and unreadable
    Finished = '+',    // read
};

struct MapBlock {
    uint64_t Pos = 0;
    uint64_t Size = 0;
    SectorState Status = SectorState::Untried;
};

struct Mapfile {
    uint64_t CurrentPos = 0;
    char CurrentStatus = '?';
    std::vector<MapBlock> Blocks;  // contiguous, from 0
    uint64_t Bytes() const { return Blocks.empty() ? 0 : Blocks.back().Pos + Blocks.back().Size; }
};

// A map file is read whole; this is far more than any diskette's map takes.
inline constexpr uint64_t LargestMapBytes = 16u << 20;

// Parses a mapfile (numbers in C++ syntax: decimal, 0x hexadecimal, 0
// octal); nullopt and "line N: ..." in `error` for anything else.
std::optional<Mapfile> ParseMapfile(std::string_view text, std::string& error);

// The state of each of the map's sectors of `sectorBytes` bytes; nullopt and
// why when a block does not begin and end on a sector boundary.
std::optional<std::vector<SectorState>> SectorStatesOf(const Mapfile& map, uint32_t sectorBytes,
                                                       std::string& error);

// What the heading comments say.
struct MapHeading {
    std::string Creator;      // "kova version 1.2.0"
    std::string CommandLine;  // control characters are shown as '?'
    std::string StartTime;    // "2026-12-21 11:40:00"
    std::string CurrentTime;
};

// Whether any sector is still to be tried (untried, non-trimmed or non-scraped).
bool AnyLeftToTry(const std::vector<SectorState>& sectors);

// The mapfile of `sectors`, adjacent sectors of one state joined into one
// block; the status line gives `currentPos` and '?' while sectors are left to
// try, else '+' (finished).
std::string MapfileText(const std::vector<SectorState>& sectors, uint32_t sectorBytes,
                        uint64_t currentPos, const MapHeading& heading);

}  // namespace tools
