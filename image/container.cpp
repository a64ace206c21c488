#include "image/container.h"

#include <zlib.h>

#include <cstdlib>

#include "image/image_problem.h"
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

// A field the file holds only in part reads as the end of the file.
uint16_t ReadField(void* out, uint16_t length, bool& ended) {
    uint16_t got = 0;
    LastResult = ImageFile->Read(out, length, got);
    if (LastResult == 0 && got < length) ended = true;
    return LastResult;
}

// Every track needs sectors, and a track's bytes must fit the 16-bit counts
// the writers use.
bool GeometryUsable() {
    return BytesPerSector != 0 && SectorsPerTrack != 0 && HeadCount != 0 && CylinderCount != 0 &&
           uint32_t{BytesPerSector} * SectorsPerTrack <= 0xFFFF;
}

}  // namespace

HeaderResult ReadImageHeader() {
    uint32_t position = 0;
    LastResult = ImageFile->Seek(static_cast<int32_t>(ImageOffset), 0, position);
    if (position != ImageOffset) {
        NoteProblem(ImageProblem::ImageNotFound);
        return HeaderResult::WrongPosition;
    }

    uint8_t checksum[2] = {};
    uint8_t length[4] = {};
    bool ended = false;
    ReadField(TargetParams.Bytes, DeviceParamsSize, ended);
    ImageBytes = static_cast<uint32_t>(TargetParams.Bytes[dp::TotalSectors] |
                                       (TargetParams.Bytes[dp::TotalSectors + 1] << 8)) * 512u;
    ReadField(checksum, sizeof checksum, ended);
    const uint16_t lastRead = ReadField(length, sizeof length, ended);
    StoredChecksum = static_cast<uint16_t>(checksum[0] | (checksum[1] << 8));
    StreamLength = static_cast<uint32_t>(length[0]) | (static_cast<uint32_t>(length[1]) << 8) |
                   (static_cast<uint32_t>(length[2]) << 16) |
                   (static_cast<uint32_t>(length[3]) << 24);
    UnpackDeviceParams(TargetParams);
    CylinderCount = Cylinders;
    LastResult = lastRead;
    if (lastRead != 0) return HeaderResult::ReadFailed;
    if (ended) {
        LastResult = StreamTruncated;
        NoteProblem(ImageProblem::FileEndsBeforeImage);
        return HeaderResult::Damaged;
    }
    if (!GeometryUsable()) {
        LastResult = BadImage;
        NoteProblem(ImageProblem::GeometryDamaged);
        return HeaderResult::Damaged;
    }
    return HeaderResult::Read;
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
    if (!window) {
        NoteProblem(ImageProblem::NoMemory);
        return NotEnoughMemory;
    }
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) {
        std::free(window);
        NoteProblem(ImageProblem::NoMemory);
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
        if (FlushResult == BadImage) NoteProblem(ParserProblem());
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
            NoteProblem(ImageProblem::CompressedImageDamaged);
            result = BadImage;
            break;
        }
        if (rc == Z_MEM_ERROR) {
            NoteProblem(ImageProblem::NoMemory);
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
            // A failed read has been reported as what it is.
            if (FirstError == 0) NoteProblem(ImageProblem::FileEndsInsideImage);
            result = StreamTruncated;
            break;
        }
    }

    // A stream that ends before its sector data, or inside a track, is not a
    // whole diskette.
    if (result == 0 && (ParseState != SectorData || TrackFill != 0)) {
        NoteProblem(ImageProblem::EndsBeforeLastTrack);
        result = BadImage;
    }

    inflateEnd(&zs);
    std::free(window);
    return result;
}

}  // namespace image
