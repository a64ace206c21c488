#include "image/held_image.h"

#include <zlib.h>

#include <cstdlib>

#include "encoding/byte_order.h"
#include "image/checksum.h"
#include "image/container.h"
#include "image/device_params.h"
#include "image/image_problem.h"
#include "image/password.h"
#include "image/ports.h"
#include "image/record_parser.h"
#include "image/restore_state.h"
#include "image/result_codes.h"

namespace image {

uint8_t* HeldRecords = nullptr;
std::size_t HeldSize = 0;
std::size_t HeldSectorData = 0;

namespace {

uint64_t SectorBytesOfHeader() {
    return uint64_t{CylinderCount} * HeadCount * SectorsPerTrack * BytesPerSector;
}

uint16_t Refuse(ImageProblem problem, uint16_t code) {
    NoteProblem(problem);
    return code;
}

// Inflates StreamLength bytes of ImageFile into `out` (room for `room`
// bytes); the size inflated, or the code with Problem noted.
uint16_t InflateInto(uint8_t* out, std::size_t room, std::size_t& size) {
    auto* input = static_cast<uint8_t*>(std::malloc(InputBufferSize));
    z_stream zs{};
    if (!input || inflateInit2(&zs, -15) != Z_OK) {
        std::free(input);
        return Refuse(ImageProblem::NoMemory, NotEnoughMemory);
    }
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(room);
    uint32_t inputLeft = StreamLength;
    bool fileEnded = false;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (zs.avail_in == 0) {
            if (inputLeft == 0) break;
            const uint32_t want = inputLeft < InputReadSize ? inputLeft : InputReadSize;
            const uint32_t got = ReadImageFile(input, want);
            if (got == 0) {
                fileEnded = true;
                break;
            }
            inputLeft -= got;
            zs.next_in = input;
            zs.avail_in = got;
        }
        rc = inflate(&zs, Z_NO_FLUSH);
        // The room is full and the stream goes on: more than the diskette.
        if (rc == Z_OK && zs.avail_out == 0) break;
    }
    size = room - zs.avail_out;
    const bool full = zs.avail_out == 0;
    inflateEnd(&zs);
    std::free(input);

    if (rc == Z_STREAM_END) return 0;
    if (rc == Z_MEM_ERROR) return Refuse(ImageProblem::NoMemory, NotEnoughMemory);
    if (rc != Z_OK && rc != Z_BUF_ERROR)
        return Refuse(ImageProblem::CompressedImageDamaged, BadImage);
    if (full) return Refuse(ImageProblem::HoldsMoreThanDiskette, BadImage);
    // A failed read has been reported as what it is.
    if (fileEnded && FirstError != 0) return FirstError;
    if (fileEnded && inputLeft == StreamLength)
        return Refuse(ImageProblem::FileEndsBeforeImage, StreamTruncated);
    if (fileEnded) return Refuse(ImageProblem::FileEndsInsideImage, StreamTruncated);
    // Every byte the header counts was there, and the stream does not end in
    // them: the file is whole, its compressed image is not.
    return Refuse(ImageProblem::CompressedImageDamaged, BadImage);
}

// One text record from `at` (its type byte read): its length field and the
// bytes it counts must lie in the stream.
bool SkipTextRecord(std::size_t& at) {
    if (HeldSize - at < 4) return false;
    const uint32_t length = encoding::GetU32(HeldRecords + at);
    // The count and at most 65,535 text bytes.
    if (length < 4 || length > 4 + 65535u || HeldSize - at - 4 < length) return false;
    at += 4 + length;
    return true;
}

// Walks the records in their order (128, 2, then 255 with zero type bytes
// between them) to the first sector byte.
uint16_t FindSectorData() {
    bool messagesSeen = false;
    bool labelSeen = false;
    for (std::size_t at = 0; at < HeldSize;) {
        const uint8_t type = HeldRecords[at++];
        if (type == PaddingRecord) continue;
        if (type == MessageTableRecord && !messagesSeen) {
            if (!SkipTextRecord(at)) return Refuse(ImageProblem::MessageTableDamaged, BadImage);
            messagesSeen = true;
        } else if (type == LabelRecordType && messagesSeen && !labelSeen) {
            if (!SkipTextRecord(at)) return Refuse(ImageProblem::LabelRecordDamaged, BadImage);
            labelSeen = true;
        } else if (type == SectorDataRecord && labelSeen) {
            HeldSectorData = at;
            return 0;
        } else {
            return Refuse(ImageProblem::RecordsDamaged, BadImage);
        }
    }
    return Refuse(ImageProblem::EndsBeforeLastTrack, BadImage);
}

}  // namespace

std::size_t HeldRecordBound(uint64_t sectorBytes) {
    constexpr std::size_t TextRecordLimit = RecordHeaderSize + 65535;
    return static_cast<std::size_t>(sectorBytes) + 1 + 2 * TextRecordLimit + ChunkSize;
}

uint16_t HoldWholeImage() {
    ReleaseHeldImage();
    const uint64_t sectorBytes = SectorBytesOfHeader();
    if (sectorBytes == 0 || sectorBytes > LargestDisketteBytes)
        return Refuse(ImageProblem::GeometryDamaged, BadImage);
    const std::size_t bound = HeldRecordBound(sectorBytes);
    HeldRecords = static_cast<uint8_t*>(std::malloc(bound));
    if (!HeldRecords) return Refuse(ImageProblem::NoMemory, NotEnoughMemory);

    uint16_t code = InflateInto(HeldRecords, bound, HeldSize);
    if (code == 0) code = FindSectorData();
    if (code == 0) {
        const std::size_t held = HeldSize - HeldSectorData;
        if (held < sectorBytes) code = Refuse(ImageProblem::EndsBeforeLastTrack, BadImage);
        if (held > sectorBytes) code = Refuse(ImageProblem::HoldsMoreThanDiskette, BadImage);
    }
    if (code != 0) ReleaseHeldImage();
    return code;
}

uint16_t ParseHeldImage() {
    return ParseRecordStream(HeldRecords, HeldSize, /*tracksInPlace=*/false);
}

uint16_t CheckHeldChecksum() {
    const uint8_t* data = HeldRecords + HeldSectorData;
    const std::size_t size = HeldSize - HeldSectorData;
    uint16_t crc = 0;
    if (SubstitutionTableIsIdentity()) {
        crc = ChecksumOf(data, size);
    } else {
        // The bytes as the writers will have them, a piece at a time.
        uint8_t piece[16384];
        for (std::size_t at = 0; at < size;) {
            const std::size_t n = size - at < sizeof piece ? size - at : sizeof piece;
            for (std::size_t i = 0; i < n; ++i) piece[i] = SubstitutionTable[data[at + i]];
            crc = ChecksumOf(piece, n, crc);
            at += n;
        }
    }
    if (crc == StoredChecksum) return 0;
    return Refuse(ImageProblem::ChecksumDiffers, BadImage);
}

void ReleaseHeldImage() {
    std::free(HeldRecords);
    HeldRecords = nullptr;
    HeldSize = HeldSectorData = 0;
}

}  // namespace image
