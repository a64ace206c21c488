// An independent reader of self-restoring files for the tests: its own CRC,
// its own slot and header reading, zlib inflation and record walk, so that the
// tests do not check the tool with the code it is built from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovatest {

// CRC-16/TELEDISK bit by bit: polynomial 0xA097, initial 0, MSB first, no
// final XOR.
uint16_t Crc16Teledisk(const uint8_t* data, std::size_t size);

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct KovaFile {
    std::vector<uint8_t> Bytes;
    std::size_t SlotOffset = 0;
    uint32_t ImageOffset = 0;
    uint32_t BaseOffset = 0;
    uint16_t StoredChecksum = 0;
    uint32_t StreamLength = 0;
    std::vector<uint8_t> Stream;
    std::vector<uint8_t> Trailer;  // whatever follows the stream

    const uint8_t* Params() const { return Bytes.data() + ImageOffset; }
};

// Finds the slot by its marker and reads the layout; false with `why`.
bool ParseKovaFile(const std::vector<uint8_t>& bytes, KovaFile& file, std::string& why);

// Inflates a raw DEFLATE stream with zlib; false when it does not decode to
// its end.
bool InflateRaw(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out);

struct RecordWalk {
    std::vector<std::string> Messages;
    std::vector<std::string> Label;         // text 3 whole, zero bytes included
    std::vector<std::size_t> RecordStarts;  // offsets of the type bytes 128, 2, 255
    std::size_t PaddingBytes = 0;
    std::vector<uint8_t> SectorData;
    std::string Error;  // empty when the stream is well formed
};

// Walks records 128, 2 and 255 with zero padding; checks that no 9-byte text
// record header crosses a multiple of 32,768.
RecordWalk WalkRecords(const std::vector<uint8_t>& stream);

}  // namespace kovatest
