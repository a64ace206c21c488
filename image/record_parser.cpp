#include "image/record_parser.h"

#include <cstdlib>
#include <cstring>

#include "encoding/byte_order.h"
#include "image/message_table.h"
#include "image/password.h"
#include "image/ports.h"
#include "image/restore_state.h"
#include "image/result_codes.h"

namespace image {

uint8_t ParseState = ExpectingType;
uint32_t TrackFill = 0;
TextTable MessageRecord;
TextTable LabelRecord;
char** MessageTable = nullptr;

namespace {

// The current text record, kept between chunks.
uint32_t RecordLength = 0;  // text bytes once the count has been read
uint32_t TextCount = 0;
uint32_t StoredTextBytes = 0;
bool MessageTableSeen = false;
bool LabelRecordSeen = false;

// Sizes the record format allows: 16-bit text byte counts and pointer arrays.
constexpr uint32_t MaxTextBytes = 65535;
constexpr uint32_t MaxTextCount = 16383;

void FreeTable(TextTable& table) {
    std::free(table.Block);
    std::free(table.Texts);
    table = TextTable{};
}

// Reads the count of a text record and allocates its table; the length field
// has already been read into RecordLength.
uint16_t StartTextRecord(const uint8_t* chunk, uint32_t length, uint32_t& p, TextTable& table,
                         uint32_t minimumCount) {
    if (length - p < 4 || RecordLength < 4) return BadImage;
    RecordLength -= 4;
    TextCount = encoding::GetU32(chunk + p);
    p += 4;
    if (RecordLength > MaxTextBytes || TextCount > MaxTextCount || TextCount < minimumCount)
        return BadImage;
    table.Texts = static_cast<char**>(std::calloc(TextCount, sizeof(char*)));
    // One byte more than the record's texts: a NUL after the block ends a
    // last text that the record leaves without its own.
    table.Block = static_cast<char*>(std::calloc(RecordLength + 1, 1));
    if (!table.Texts || !table.Block) {
        FreeTable(table);
        return NotEnoughMemory;
    }
    table.Count = TextCount;
    table.BlockLength = RecordLength;
    table.Texts[0] = table.Block;
    StoredTextBytes = 0;
    return 0;
}

// Points entry j at the byte after the j-th NUL of the block; every entry
// must be set. The last text may end at the block's end without a NUL of its
// own (a builder may leave it out): the NUL after the block ends it, so no
// text runs past the block.
uint16_t BuildPointers(TextTable& table) {
    uint32_t set = 1;
    for (uint32_t k = 0; k < table.BlockLength && set < table.Count; ++k)
        if (table.Block[k] == '\0') table.Texts[set++] = table.Block + k + 1;
    if (set < table.Count) return BadImage;
    table.Complete = true;
    return 0;
}

// Copies what the chunk holds of the current record's texts; true when the
// record is complete.
bool CollectTexts(const uint8_t* chunk, uint32_t length, uint32_t& p, TextTable& table) {
    const uint32_t missing = RecordLength - StoredTextBytes;
    const uint32_t available = length - p;
    if (available >= missing) {
        std::memcpy(table.Block + StoredTextBytes, chunk + p, missing);
        p += missing;
        StoredTextBytes += missing;
        return true;
    }
    std::memcpy(table.Block + StoredTextBytes, chunk + p, available);
    StoredTextBytes += available;
    p = length;
    return false;
}

// A new record's type byte: only the defined types, in the order 128, 2, 255.
bool TypeAllowed(uint8_t type) {
    switch (type) {
        case PaddingRecord:
            return true;
        case MessageTableRecord:
            return !MessageTableSeen;
        case LabelRecordType:
            return MessageTableSeen && !LabelRecordSeen;
        case SectorDataRecord:
            return LabelRecordSeen;
        default:
            return false;
    }
}

// The track completed by the `missing` bytes at `source`. A whole
// unscrambled track is handed over where it lies when the chunks stay put.
uint16_t HandOverTrack(const uint8_t* source, uint32_t missing) {
    if (TracksInPlace && TrackFill == 0 && SubstitutionTableIsIdentity()) {
        uint8_t* const assembly = TrackBuffer;
        TrackBuffer = const_cast<uint8_t*>(source);
        const uint16_t answer = FrontEnd->FullTrack();
        TrackBuffer = assembly;
        return answer;
    }
    CopyTranslated(TrackBuffer + TrackFill, source, static_cast<uint16_t>(missing));
    return FrontEnd->FullTrack();
}

}  // namespace

bool TracksInPlace = false;

void CopyTranslated(uint8_t* destination, const uint8_t* source, uint16_t count) {
    std::memcpy(destination, source, count);
    // Without a password the table is the identity and the copy is the result.
    if (SubstitutionTableIsIdentity()) return;
    for (uint16_t i = 0; i < count; ++i) destination[i] = SubstitutionTable[destination[i]];
}

uint16_t RecordParser(const uint8_t* chunk, uint32_t n) {
    LastResult = 0;
    uint32_t p = 0;
    while (p < n) {
        if (uint16_t answer = FrontEnd->StepTest()) return answer;

        if (ParseState == ExpectingType) {
            const uint8_t type = chunk[p++];
            if (!TypeAllowed(type)) return BadImage;
            ParseState = type;
            if (type == LabelRecordType || type == MessageTableRecord) {
                if (n - p < 4) return BadImage;  // a record header across a chunk boundary
                RecordLength = encoding::GetU32(chunk + p);
                p += 4;
                if (type == LabelRecordType) {
                    LabelRecordSeen = true;
                    if (uint16_t answer = FrontEnd->LabelRecordStart()) return answer;
                } else {
                    MessageTableSeen = true;
                }
            }
        }
        if (ParseState == MessageTableHeader) {
            if (uint16_t code = StartTextRecord(chunk, n, p, MessageRecord, MinimumMessageCount))
                return code;
            ParseState = MessageTableTexts;
        }
        if (ParseState == MessageTableTexts) {
            if (CollectTexts(chunk, n, p, MessageRecord)) {
                if (uint16_t code = BuildPointers(MessageRecord)) return code;
                MessageTable = MessageRecord.Texts;
                ParseState = ExpectingType;
            }
        }
        if (ParseState == LabelHeader) {
            if (uint16_t code = StartTextRecord(chunk, n, p, LabelRecord, MinimumLabelCount))
                return code;
            ParseState = LabelTexts;
        }
        if (ParseState == LabelTexts) {
            if (CollectTexts(chunk, n, p, LabelRecord)) {
                if (uint16_t code = BuildPointers(LabelRecord)) return code;
                ParseState = LabelComplete;
                FrontEnd->LabelHandOver();
            }
        }
        if (ParseState == LabelComplete) {
            if (uint16_t answer = FrontEnd->RestoreHandOver()) return answer;
            // Sector data need a track buffer from the hand-over.
            if (TrackBuffer == nullptr || TrackBytes == 0) return BadImage;
            ParseState = ExpectingType;
        }
        if (ParseState == SectorData) {
            const uint32_t missing = TrackBytes - TrackFill;
            const uint32_t available = n - p;
            if (missing <= available) {
                if (uint16_t answer = HandOverTrack(chunk + p, missing)) return answer;
                p += missing;
                TrackFill = 0;
            } else {
                CopyTranslated(TrackBuffer + TrackFill, chunk + p,
                               static_cast<uint16_t>(available));
                TrackFill += available;
                p = n;
            }
        }
    }
    return FirstError;
}

void ResetParser() {
    FreeTable(MessageRecord);
    FreeTable(LabelRecord);
    MessageTable = nullptr;
    ParseState = ExpectingType;
    TrackFill = 0;
    TracksInPlace = false;
    RecordLength = TextCount = StoredTextBytes = 0;
    MessageTableSeen = LabelRecordSeen = false;
}

}  // namespace image
