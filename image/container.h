// The image appended to the program: ImageHeader at ImageOffset, then the raw
// DEFLATE stream of the record stream, then a 42-byte trailer nobody reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/device_params.h"

namespace image {

inline constexpr std::size_t ImageHeaderSize = 42;
inline constexpr std::size_t TrailerSize = 42;
inline constexpr std::size_t InputBufferSize = 8192;  // allocated by the restorer
inline constexpr std::size_t InputReadSize = 8192;    // bytes per refill
inline constexpr std::size_t ChunkSize = 32768;       // bytes per parser chunk

// Header fields as read from the file.
extern DeviceParams TargetParams;
extern uint16_t StoredChecksum;
extern uint32_t StreamLength;
extern uint32_t ImageBytes;   // total sectors x 512
extern uint16_t FlushResult;  // parser result for the latest chunk

// Damaged: the file ends inside the header (LastResult 38) or its geometry
// cannot be written (13); Problem says which.
enum class HeaderResult { Read, WrongPosition, ReadFailed, Damaged };

// Seeks ImageFile to ImageOffset, reads the three header fields, derives
// ImageBytes and CylinderCount and unpacks the geometry. LastResult holds the
// code of the last read, which stands for the whole header.
HeaderResult ReadImageHeader();

// Reads from ImageFile at the current position; returns the bytes read, or 0
// after storing a failed read's code in LastResult and FirstError and
// reporting it through the front end.
uint32_t ReadImageFile(uint8_t* buffer, uint32_t length);

// Inflates the whole stream through zlib (raw DEFLATE) in 8,192-byte reads,
// handing every 32,768-byte chunk to RecordParser; a nonzero chunk result is
// also stored in RestoreError. Returns 0, the first
// nonzero parser result, or an inflate failure code (BadImage for corrupt
// data, StreamTruncated when the input ends early, NotEnoughMemory).
// A stream that ends before its sector data or inside a track gives BadImage.
uint16_t InflateImage(uint8_t* inputBuffer);

// The same for a record stream already inflated whole: RecordParser sees the
// same 32,768-byte chunks and the results are those of InflateImage. With
// `tracksInPlace` an unscrambled track is handed over where it lies in
// `records`; without, every track is copied into the writer's TrackBuffer.
uint16_t ParseRecordStream(const uint8_t* records, std::size_t size, bool tracksInPlace = true);

}  // namespace image
