// CRC-16 over all sector data written to the diskette (polynomial 0xA097, MSB
// first, initial value 0, no final XOR: the catalogued CRC-16/TELEDISK).
#pragma once

#include <cstddef>
#include <cstdint>

namespace image {

extern uint16_t ChecksumTable[256];
extern uint16_t RunningChecksum;   // over all tracks so far
extern uint16_t ComputedChecksum;  // the writer's copy after each track

// Builds the table and sets RunningChecksum to 0.
void ResetChecksum();

// Runs the CRC over the block and leaves the new value in RunningChecksum.
void UpdateChecksum(const void* block, uint32_t count);

// The same CRC as a pure function, for tools: continues from `crc`.
uint16_t ChecksumOf(const void* block, std::size_t count, uint16_t crc = 0);

// The CRC continued from `crc` over `count` zero bytes, without reading them.
uint16_t ChecksumOverZeros(uint16_t crc, uint64_t count);

}  // namespace image
