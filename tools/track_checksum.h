// The image checksum (CRC-16, polynomial 0xA097, MSB first, initial 0, no
// final XOR) computed eight bytes at a time. It gives exactly the values of
// image::ChecksumOf, whose byte-at-a-time loop is what the restorers run;
// kova extract checks whole diskettes and uses this one for speed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tools {

uint16_t FastChecksum(const uint8_t* data, std::size_t size, uint16_t crc = 0);

}  // namespace tools
