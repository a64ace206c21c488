/*
 * Appends records to one growing byte vector in the order of the calls. Each record is written
 * after any padding its header needs to stay inside one chunk. SectorData has to be the last call,
 * because its record carries no length and takes in whatever follows.
 */
#include "tools/selfrestoring/record_stream.h"

#include "encoding/byte_order.h"
#include "image/container.h"
#include "image/record_parser.h"
#include "tools/output/tool_error.h"

namespace tools {
namespace {

constexpr std::size_t MaxTextBytes = 65535;
constexpr std::size_t MaxTextCount = 16383;

}  // namespace

void RecordStreamWriter::PadBeforeHeader(std::size_t headerSize) {
    // For a 9-byte header at 32,766, last is 32,774 and lies in the next chunk, so two padding
    // bytes move the header to 32,768. At 32,759 it ends on 32,767 and nothing is added.
    const std::size_t start = bytes_.size();
    const std::size_t last = start + headerSize - 1;
    if (start / image::ChunkSize != last / image::ChunkSize)
        bytes_.resize((last / image::ChunkSize) * image::ChunkSize, image::PaddingRecord);
}

void RecordStreamWriter::TextRecord(uint8_t type, const std::vector<std::string>& texts,
                                    const std::string& what) {
    std::size_t textBytes = 0;
    for (const std::string& text : texts) textBytes += text.size() + 1;
    if (textBytes > MaxTextBytes)
        throw ToolError(ExitInput, what + " hold " + std::to_string(textBytes) +
                                       " bytes in code page 850 with their ends; a record holds " +
                                       "at most " + std::to_string(MaxTextBytes));
    if (texts.size() > MaxTextCount)
        throw ToolError(ExitInput, what + ": more than " + std::to_string(MaxTextCount) + " texts");

    PadBeforeHeader(image::RecordHeaderSize);
    uint8_t header[image::RecordHeaderSize];
    encoding::ByteWriter w(header);
    w.U8(type);
    // The length covers the count field too: the texts "AB" and "" take 3 + 1 bytes, so the length
    // is 8 and the count 2.
    w.U32(static_cast<uint32_t>(4 + textBytes));
    w.U32(static_cast<uint32_t>(texts.size()));
    bytes_.insert(bytes_.end(), header, header + sizeof header);
    for (const std::string& text : texts) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
    }
}

void RecordStreamWriter::SectorData(const uint8_t* data, std::size_t size,
                                    const uint8_t* translate) {
    PadBeforeHeader(1);
    bytes_.push_back(image::SectorDataRecord);
    const std::size_t start = bytes_.size();
    bytes_.insert(bytes_.end(), data, data + size);
    // Translates the copy in place and leaves the caller's data as they were; the table is indexed
    // by byte value, so it needs 256 entries.
    if (translate)
        for (std::size_t i = start; i < bytes_.size(); ++i) bytes_[i] = translate[bytes_[i]];
}

}  // namespace tools
