#include "image/container.h"

#include <zlib.h>

#include <cstdlib>

#include "encoding/bpb.h"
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
    ImageBytes =
        static_cast<uint32_t>(TargetParams.Bytes[encoding::bpb::kTotalSectors] |
                              (TargetParams.Bytes[encoding::bpb::kTotalSectors + 1] << 8)) *
        512u;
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

namespace {

// What inflateBack's callbacks share: the input left to read, and why the
// inflation stopped when a callback ended it.
struct InflateRun {
    uint8_t* Input = nullptr;
    uint32_t InputLeft = 0;
    bool InputEnded = false;
    bool ParserStopped = false;
    z_stream* Stream = nullptr;
};

unsigned ReadInput(void* descriptor, z_const unsigned char** next) {
    auto& run = *static_cast<InflateRun*>(descriptor);
    const uint32_t want = run.InputLeft < InputReadSize ? run.InputLeft : InputReadSize;
    const uint32_t got = want ? ReadImageFile(run.Input, want) : 0;
    if (got == 0) run.InputEnded = true;
    run.InputLeft -= got;
    *next = run.Input;
    return got;
}

// One chunk through the parser. A chunk that went well must not clear an
// outcome the writer recorded during an earlier one (a track given up after
// its passes): only a nonzero result becomes RestoreError.
uint16_t ParseChunk(const uint8_t* chunk, uint32_t length) {
    FlushResult = RecordParser(chunk, length);
    if (FlushResult != 0) RestoreError = FlushResult;
    if (FlushResult == BadImage) NoteProblem(ParserProblem());
    return FlushResult;
}

// inflateBack hands over its window whenever it is full, and what it holds
// when the inflation ends. A partial window left by a damaged or truncated
// stream is not a chunk: the records stop at the last full one.
int TakeWindow(void* descriptor, unsigned char* window, unsigned length) {
    auto& run = *static_cast<InflateRun*>(descriptor);
    if (length < ChunkSize && (run.InputEnded || run.Stream->msg != nullptr)) return 0;
    if (ParseChunk(window, length) == 0) return 0;
    run.ParserStopped = true;
    return 1;
}

// A stream that ends before its sector data, or inside a track, is not a
// whole diskette.
uint16_t WholeDisketteResult() {
    if (ParseState == SectorData && TrackFill == 0) return 0;
    NoteProblem(ImageProblem::EndsBeforeLastTrack);
    return BadImage;
}

}  // namespace

uint16_t InflateImage(uint8_t* inputBuffer) {
    // The one inflate window: zlib decodes straight into it and the parser
    // reads its chunks from it.
    auto* window = static_cast<uint8_t*>(std::calloc(WindowAllocation, 1));
    if (!window) {
        NoteProblem(ImageProblem::NoMemory);
        return NotEnoughMemory;
    }
    z_stream zs{};
    if (inflateBackInit(&zs, 15, window) != Z_OK) {
        std::free(window);
        NoteProblem(ImageProblem::NoMemory);
        return NotEnoughMemory;
    }

    InflateRun run;
    run.Input = inputBuffer;
    run.InputLeft = StreamLength;
    run.Stream = &zs;
    FlushResult = 0;
    zs.next_in = Z_NULL;
    zs.avail_in = 0;
    const int rc = inflateBack(&zs, ReadInput, &run, TakeWindow, &run);

    uint16_t result = 0;
    if (run.ParserStopped) {
        result = FlushResult;
    } else if (rc == Z_STREAM_END) {
        result = WholeDisketteResult();
    } else if (rc == Z_BUF_ERROR && run.InputEnded) {
        // The input stops before the stream's end; a failed read has been
        // reported as what it is.
        if (FirstError == 0) NoteProblem(ImageProblem::FileEndsInsideImage);
        result = StreamTruncated;
    } else if (rc == Z_MEM_ERROR) {
        NoteProblem(ImageProblem::NoMemory);
        result = NotEnoughMemory;
    } else {
        NoteProblem(ImageProblem::CompressedImageDamaged);
        result = BadImage;
    }

    inflateBackEnd(&zs);
    std::free(window);
    return result;
}

uint16_t ParseRecordStream(const uint8_t* records, std::size_t size, bool tracksInPlace) {
    FlushResult = 0;
    TracksInPlace = tracksInPlace;
    uint16_t result = 0;
    for (std::size_t at = 0; at < size;) {
        // Once in the sector data no record header can follow, so no chunk
        // boundary matters: the rest goes as one piece, its tracks uncut.
        const std::size_t rest = size - at;
        const auto length =
            static_cast<uint32_t>(ParseState == SectorData || rest < ChunkSize ? rest : ChunkSize);
        if (ParseChunk(records + at, length) != 0) {
            result = FlushResult;
            break;
        }
        at += length;
    }
    TracksInPlace = false;
    return result != 0 ? result : WholeDisketteResult();
}

}  // namespace image
