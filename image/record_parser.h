// The record stream inside the DEFLATE stream: record 128 (message table),
// record 2 (label record), record 255 (sector data to the end), with zero type
// bytes skipped. The parser keeps its state between chunks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace image {

enum RecordType : uint8_t {
    PaddingRecord = 0,
    LabelRecordType = 2,
    MessageTableRecord = 128,
    SectorDataRecord = 255,
};

// ParseState values; the header states reuse the record type values.
enum ParseStateValue : uint8_t {
    ExpectingType = 0,
    LabelHeader = 2,
    MessageTableHeader = 128,
    LabelTexts = 252,
    LabelComplete = 253,
    MessageTableTexts = 254,
    SectorData = 255,
};

inline constexpr uint16_t MinimumMessageCount = 66;
inline constexpr uint16_t MinimumLabelCount = 4;
inline constexpr std::size_t RecordHeaderSize = 9;  // type, length, count

extern uint8_t ParseState;
extern uint32_t TrackFill;  // bytes already in the TrackBuffer
// Whether the chunks stay in memory while the parser runs (a whole stream
// inflated at once): a whole unscrambled track is then handed over in place,
// TrackBuffer pointing into the chunk for the length of FullTrack.
extern bool TracksInPlace;

// One table of texts built from a text record: a block of the record's text
// bytes (and a NUL after them) and `Count` pointers into it. Until the record
// is complete, pointers may still be null.
struct TextTable {
    char* Block = nullptr;
    uint32_t BlockLength = 0;
    char** Texts = nullptr;
    uint32_t Count = 0;
    bool Complete = false;  // every text is in the block and every pointer set
};

extern TextTable MessageRecord;  // record 128; MessageTable is its Texts
extern TextTable LabelRecord;    // record 2

// Consumes one chunk; 0 when every byte was consumed and no error is
// recorded, else the code that stops the inflation. A malformed stream gives
// BadImage: an undefined type byte, records out of order, a record header
// across a 32,768-byte boundary, counts below 66 / 4, fewer than count - 1
// NULs (the last text may end at the block's end).
uint16_t RecordParser(const uint8_t* chunk, uint32_t length);

// Copies `count` bytes and translates each copied byte through the
// SubstitutionTable.
void CopyTranslated(uint8_t* destination, const uint8_t* source, uint16_t count);

// Frees the tables and puts the parser back to its start state.
void ResetParser();

}  // namespace image
