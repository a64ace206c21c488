/*
 * Turns mapfile text into blocks, blocks into one state a sector, and sector states back into
 * mapfile text. ParseMapfile splits the text into lines and words; the first line with words must
 * be the status line, and each later one a block that continues where the last ended.
 * SectorStatesOf relies on that continuity, as it appends states without looking at gaps.
 * MapfileText goes the other way and joins equal neighbours, in a form that ParseMapfile takes
 * back.
 */
#include "tools/drives/rescue_map.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace tools {
namespace {

// The carriage return counts as a blank, so lines that end in CR LF parse like those that end in
// LF.
constexpr std::string_view Blanks = " \t\r\v\f";

// The words of a line, without its comment: '#' at the start of the line or
// after a blank starts one.
std::vector<std::string_view> WordsOf(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A '#' inside a word does not start a comment: "a#b" stays one word, while "a #b" gives
        // just "a".
        if (line[i] == '#' && (i == 0 || Blanks.find(line[i - 1]) != std::string_view::npos)) {
            line = line.substr(0, i);
            break;
        }
    }
    std::vector<std::string_view> words;
    while (true) {
        const std::size_t start = line.find_first_not_of(Blanks);
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        // find_first_of gives npos for the last word of a line; min turns that into the line's
        // end.
        const std::size_t end = std::min(line.find_first_of(Blanks), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return words;
}

// A non-negative integer as C++ writes one: 0x1A, 032 or 26.
bool ParseNumber(std::string_view word, uint64_t& value) {
    // The prefix picks the base and is cut off before from_chars, which knows no prefixes: "0x1A"
    // is read as "1A" in base 16 and "032" as "32" in base 8, both 26. A lone "0" stays decimal.
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    } else if (word.size() > 1 && word[0] == '0') {
        base = 8;
        word.remove_prefix(1);
    }
    const char* end = word.data() + word.size();
    const auto [p, ec] = std::from_chars(word.data(), end, value, base);
    // from_chars stops at the first character it cannot use, so `p` must have reached the end:
    // "12k" is refused, as is a number too large for 64 bits.
    return !word.empty() && ec == std::errc() && p == end;
}

bool IsBlockStatus(std::string_view word) {
    return word.size() == 1 && std::string_view("?*/-+").find(word[0]) != std::string_view::npos;
}

bool IsCurrentStatus(std::string_view word) {
    return word.size() == 1 && std::string_view("?*/-FG+").find(word[0]) != std::string_view::npos;
}

// The status line: "POS STATUS [PASS]" (mapfiles of older ddrescue versions have no pass).
bool ParseStatusLine(const std::vector<std::string_view>& words, Mapfile& map, std::string& why) {
    // The pass is checked but not kept; the 1 stands in when the word is absent, so that the test
    // for 0 holds for both forms.
    uint64_t pass = 1;
    if (words.size() < 2 || words.size() > 3 || !ParseNumber(words[0], map.CurrentPos) ||
        !IsCurrentStatus(words[1]) ||
        (words.size() == 3 && (!ParseNumber(words[2], pass) || pass == 0))) {
        why = "the status line should be \"POSITION STATUS PASS\"";
        return false;
    }
    map.CurrentStatus = words[1][0];
    return true;
}

bool ParseBlockLine(const std::vector<std::string_view>& words, Mapfile& map, std::string& why) {
    MapBlock block;
    if (words.size() != 3 || !ParseNumber(words[0], block.Pos) ||
        !ParseNumber(words[1], block.Size) || !IsBlockStatus(words[2])) {
        why = "a block line should be \"POSITION SIZE STATUS\" (status one of ?*/-+)";
        return false;
    }
    // The cast is sound because IsBlockStatus lets through just the five characters that
    // SectorState names.
    block.Status = static_cast<SectorState>(words[2][0]);
    // Bytes() is 0 while there are no blocks, so the first block must begin at 0. After a block at
    // 0 of size 0x200, the next must begin at 0x200.
    if (block.Pos != map.Bytes()) {
        why = "the block does not begin where the one before it ends";
        return false;
    }
    // A sum that wraps past 64 bits comes out below Pos; let through, it would make Bytes() wrong
    // for the next block.
    if (block.Size == 0 || block.Pos + block.Size < block.Pos) {
        why = "the block's size is 0 or too large";
        return false;
    }
    map.Blocks.push_back(block);
    return true;
}

void AppendBlockLine(std::string& text, uint64_t pos, uint64_t size, SectorState status) {
    char line[64];
    std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n", pos, size,
                  static_cast<char>(status));
    text += line;
}

// A line break in a heading would end its comment, and the rest would be parsed as the status
// line. Bytes from 0x80 up stay, so UTF-8 text survives.
std::string Printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

}  // namespace

std::optional<Mapfile> ParseMapfile(std::string_view text, std::string& error) {
    Mapfile map;
    bool statusSeen = false;
    unsigned number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::vector<std::string_view> words = WordsOf(text.substr(0, end));
        // The last line may lack its '\n'; min keeps the cut within the text.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Blank and comment lines are counted too, so the number in an error is the one an editor
        // shows.
        ++number;
        if (words.empty()) continue;
        std::string why;
        const bool ok =
            statusSeen ? ParseBlockLine(words, map, why) : ParseStatusLine(words, map, why);
        if (!ok) {
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        }
        statusSeen = true;
    }
    if (!statusSeen) {
        error = "it has no status line";
        return std::nullopt;
    }
    return map;
}

std::optional<std::vector<SectorState>> SectorStatesOf(const Mapfile& map, uint32_t sectorBytes,
                                                       std::string& error) {
    std::vector<SectorState> sectors;
    for (const MapBlock& block : map.Blocks) {
        if (block.Pos % sectorBytes != 0 || block.Size % sectorBytes != 0) {
            char at[32];
            std::snprintf(at, sizeof at, "0x%08" PRIX64, block.Pos);
            error = std::string("the block at ") + at + " does not begin and end on a " +
                    std::to_string(sectorBytes) + "-byte sector";
            return std::nullopt;
        }
        // With 512-byte sectors, a block at 0x400 of size 0x600 appends three states, which land
        // at indexes 2 to 4 because the blocks before it filled 0 and 1. sectorBytes must not be
        // 0.
        sectors.insert(sectors.end(), block.Size / sectorBytes, block.Status);
    }
    return sectors;
}

// A Bad sector counts as done, so a map with unreadable sectors can still be finished.
bool AnyLeftToTry(const std::vector<SectorState>& sectors) {
    for (const SectorState s : sectors)
        if (s == SectorState::Untried || s == SectorState::NonTrimmed ||
            s == SectorState::NonScraped)
            return true;
    return false;
}

std::string MapfileText(const std::vector<SectorState>& sectors, uint32_t sectorBytes,
                        uint64_t currentPos, const MapHeading& heading) {
    const bool left = AnyLeftToTry(sectors);
    std::string text = "# Mapfile. Created by " + Printable(heading.Creator) + "\n";
    text += "# Command line: " + Printable(heading.CommandLine) + "\n";
    text += "# Start time:   " + Printable(heading.StartTime) + "\n";
    text += "# Current time: " + Printable(heading.CurrentTime) + "\n";
    text += left ? "# Reading non-tried sectors... Pass 1 (forwards)\n" : "# Finished\n";
    text += "# current_pos  current_status  current_pass\n";
    char status[64];
    std::snprintf(status, sizeof status, "0x%08" PRIX64 "     %c               1\n", currentPos,
                  left ? '?' : '+');
    text += status;
    text += "#      pos        size  status\n";
    // Each round writes one run of equal states. With 512-byte sectors, the states + + - give a
    // block at 0 of size 0x400 and one at 0x400 of size 0x200.
    for (std::size_t first = 0; first < sectors.size();) {
        std::size_t next = first + 1;
        while (next < sectors.size() && sectors[next] == sectors[first]) ++next;
        AppendBlockLine(text, uint64_t{first} * sectorBytes, uint64_t{next - first} * sectorBytes,
                        sectors[first]);
        first = next;
    }
    return text;
}

}  // namespace tools
