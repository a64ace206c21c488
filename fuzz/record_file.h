// A self-restoring file around a record stream: the small stub, a header for
// one of a few small geometries, and the stream deflated as the builder does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

inline constexpr std::size_t GeometryCount = 4;

// The diskette bytes of geometry `index`.
std::size_t GeometryBytes(std::size_t index);

// The first byte of a records harness input: geometry and DEFLATE level.
uint8_t RecordsControl(std::size_t geometry, int level);

// The file for a records harness input (control byte, then the records),
// compressed at no level above `highestLevel` (the harnesses that are not
// about the stream's compression spend less time on it).
std::vector<uint8_t> FileAroundRecords(const uint8_t* data, std::size_t size,
                                       int highestLevel = 12);

// A record stream the reader accepts: the default message set, a label
// record and the sector data of geometry `index` (`disk` when it is given).
std::vector<uint8_t> ValidRecords(std::size_t index, const std::vector<std::string>& label,
                                  const std::vector<uint8_t>* disk = nullptr);

// The same for a protected image: the label record's check text and the
// sector data scrambled for the seeds' password; `texts` are the three
// visible texts.
std::vector<uint8_t> ProtectedRecords(std::size_t index, const std::vector<std::string>& texts,
                                      const std::vector<uint8_t>& disk);

// What follows a stub in a file the reader accepts: the header and stream of
// the one-sector geometry.
std::vector<uint8_t> SmallImagePart();

}  // namespace fuzz
