// Writes the record stream that the image's DEFLATE stream inflates to: the
// message table (record 128), the label record (2) and the sector data (255).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

class RecordStreamWriter {
public:
    // A counted text record: type, u32 length (4 + text bytes), u32 count,
    // then the texts, each ended by a NUL. Texts may hold NUL bytes of their
    // own (the password check text does). Throws ToolError(ExitInput) when the
    // texts exceed what a record can hold (65,535 bytes, 16,383 texts).
    void TextRecord(uint8_t type, const std::vector<std::string>& texts, const std::string& what);

    // Record 255 and the sector data to the end of the stream, each byte put
    // through `translate` when it is given.
    void SectorData(const uint8_t* data, std::size_t size, const uint8_t* translate);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    // The restorers read a record header from one 32,768-byte chunk: a header
    // that would cross a multiple of 32,768 is moved past it with zero type
    // bytes, which the parser skips.
    void PadBeforeHeader(std::size_t headerSize);

    std::vector<uint8_t> bytes_;
};

}  // namespace tools
