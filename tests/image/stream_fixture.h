// Builds record streams and in-memory image files for the core's tests, and a
// front end that records what the parser hands over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/ports.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

// A text record: type, length, count, then the texts each ended by a NUL.
Bytes TextRecord(uint8_t type, const std::vector<std::string>& texts);
// The 66 texts of a message table, entry k = "M<k>" unless given.
std::vector<std::string> Messages();
// Message table + label record (4 texts) + sector data type byte + data.
Bytes RecordStream(const std::vector<std::string>& label, const Bytes& sectors);
Bytes Deflate(const Bytes& data);
// A file: `stub` bytes of 0xCC up to imageOffset, header, stream, trailer.
Bytes ImageFileBytes(uint32_t imageOffset, const uint8_t params[36], uint16_t checksum,
                     const Bytes& stream);

class MemoryFile : public image::ImageSource {
public:
    explicit MemoryFile(Bytes data) : data_(std::move(data)) {}
    uint16_t Read(void* buffer, uint16_t length, uint16_t& got) override;
    uint16_t Seek(int32_t distance, uint16_t method, uint32_t& position) override;

    uint32_t position = 0;
    uint32_t reads = 0;
    uint16_t failReadAt = 0;  // fail the n-th read (1-based) with code 30
    uint64_t bytesRead = 0;

private:
    Bytes data_;
};

// Records every call; answers with the configured codes.
class RecordingFrontEnd : public image::ParserFrontEnd {
public:
    uint16_t StepTest() override;
    uint16_t LabelRecordStart() override;
    void LabelHandOver() override;
    uint16_t RestoreHandOver() override;
    uint16_t FullTrack() override;
    void ReportReadFailure(uint16_t code) override;

    std::vector<std::string> calls;
    std::vector<Bytes> tracks;
    uint16_t trackBytes = 512;
    uint16_t answerFullTrack = 0;
    int stopAtTrack = -1;  // answer 21 at this track (0-based)
    uint16_t answerRestore = 0;
    int steps = 0;
    Bytes buffer;
};

// Puts the core's globals back and installs `file` and `front`.
void ResetCore(image::ImageSource* file, image::ParserFrontEnd* front);

}  // namespace fixture
