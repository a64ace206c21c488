#include "image/container.h"

#include <zlib.h>

#include <cstdlib>

#include "image/ports.h"
#include "image/record_parser.h"
#include "image/restore_state.h"
#include "image/result_codes.h"

namespace image {

DeviceParams TargetParams;
uint16_t StoredChecksum = 0;
uint32_t StreamLength = 0;
uint32_t ImageBytes = 0;
uint16_t FlushResult = 0;

namespace {

// The inflate window: 8,193 four-byte units, zero-filled; chunks are cut from
// its first 32,768 bytes.
constexpr std::size_t WindowAllocation = 8193 * 4;

uint16_t ReadField(void* out, uint16_t length) {
    uint16_t got = 0;
    LastResult = ImageFile->Read(out, length, got);
    return LastResult;
}

}  // namespace

HeaderResult ReadImageHeader() {
    uint32_t position = 0;
    LastResult = ImageFile->Seek(static_cast<int32_t>(ImageOffset), 0, position);
    if (position != ImageOffset) return HeaderResult::WrongPosition;

    uint8_t checksum[2] = {};
    uint8_t length[4] = {};
    ReadField(TargetParams.Bytes, DeviceParamsSize);
    ImageBytes = static_cast<uint32_t>(TargetParams.Bytes[dp::TotalSectors] |
                                       (TargetParams.Bytes[dp::TotalSectors + 1] << 8)) * 512u;
    ReadField(checksum, sizeof checksum);
    const uint16_t lastRead = ReadField(length, sizeof length);
    StoredChecksum = static_cast<uint16_t>(checksum[0] | (checksum[1] << 8));
    StreamLength = static_cast<uint32_t>(length[0]) | (static_cast<uint32_t>(length[1]) << 8) |
                   (static_cast<uint32_t>(length[2]) << 16) |
                   (static_cast<uint32_t>(length[3]) << 24);
    UnpackDeviceParams(TargetParams);
    CylinderCount = Cylinders;
    LastResult = lastRead;
    return lastRead == 0 ? HeaderResult::Read : HeaderResult::ReadFailed;
}

uint32_t ReadImageFile(uint8_t* buffer, uint32_t length) {
    uint16_t got = 0;
    const uint16_t code = ImageFile->Read(buffer, static_cast<uint16_t>(length), got);
    if (code != 0) {
        LastResult = code;
        FirstError = code;
        if (FrontEnd) FrontEnd->ReportReadFailure(code);
        return 0;
    }
    return got;
}

uint16_t InflateImage(uint8_t* inputBuffer) {
    auto* window = static_cast<uint8_t*>(std::calloc(WindowAllocation, 1));
    if (!window) return NotEnoughMemory;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) {
        std::free(window);
        return NotEnoughMemory;
    }

    uint32_t inputLeft = StreamLength;
    bool inputEnded = false;
    uint16_t result = 0;
    FlushResult = 0;
    zs.next_out = window;
    zs.avail_out = ChunkSize;

    // A chunk that went well must not clear an outcome the writer recorded
    // during an earlier one (a track given up after its passes): only a
    // nonzero result becomes RestoreError.
    auto flush = [&](uint32_t bytes) {
        FlushResult = RecordParser(window, bytes);
        if (FlushResult != 0) RestoreError = FlushResult;
        zs.next_out = window;
        zs.avail_out = ChunkSize;
        return FlushResult;
    };

    for (;;) {
        if (zs.avail_in == 0 && !inputEnded) {
            const uint32_t want = inputLeft < InputReadSize ? inputLeft : InputReadSize;
            const uint32_t got = want ? ReadImageFile(inputBuffer, want) : 0;
            if (got == 0) inputEnded = true;
            inputLeft -= got;
            zs.next_in = inputBuffer;
            zs.avail_in = got;
        }
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            const uint32_t pending = ChunkSize - zs.avail_out;
            if (pending > 0 && flush(pending) != 0) result = FlushResult;
            break;
        }
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) {
            result = BadImage;
            break;
        }
        if (rc == Z_MEM_ERROR) {
            result = NotEnoughMemory;
            break;
        }
        if (zs.avail_out == 0) {
            if (flush(ChunkSize) != 0) {
                result = FlushResult;
                break;
            }
            continue;
        }
        // No room problem and no input left: the stream stops before its end.
        if (zs.avail_in == 0 && inputEnded) {
            result = StreamTruncated;
            break;
        }
    }

    // A stream that ends before its sector data, or inside a track, is not a
    // whole diskette.
    if (result == 0 && (ParseState != SectorData || TrackFill != 0)) result = BadImage;

    inflateEnd(&zs);
    std::free(window);
    return result;
}

}  // namespace image
