// The whole image held in memory before anything is written: the restorers
// inflate the stream at once, check that its records lead to sector data of
// exactly the header's diskette and that those data give the stored checksum,
// and only then hand tracks to a drive or a file. A damaged file therefore
// never touches the diskette. Memory stays bounded by the largest diskette.
#pragma once

#include <cstddef>
#include <cstdint>

namespace image {

// The largest diskette a header may describe: 255 cylinders, 2 heads and the
// longest track (63 sectors of 1,024 bytes). A larger geometry is refused
// before any memory is taken for it.
inline constexpr uint64_t LargestDisketteBytes = 255ull * 2 * 63 * 1024;

// The inflated record stream and where its sector data start; empty until
// HoldWholeImage has read it.
extern uint8_t* HeldRecords;
extern std::size_t HeldSize;
extern std::size_t HeldSectorData;  // offset of the first sector byte

// The most record bytes a stream of this geometry can hold: its sector data,
// the two text records at their largest, and a chunk of padding.
std::size_t HeldRecordBound(uint64_t sectorBytes);

// After ReadImageHeader: reads the stream from ImageFile and inflates it
// whole, then walks its records to the sector data, which must be exactly
// CylinderCount x HeadCount tracks of the header's geometry. 0, or the code
// of what is wrong with Problem noted (a failed read has been reported as
// what it is); nothing is held then.
uint16_t HoldWholeImage();

// Runs the record parser over the held stream, as the streaming inflation
// would: the front-end points are called in the same order, each track copied
// into TrackBuffer through the substitution table.
uint16_t ParseHeldImage();

// The checksum over the held sector data as they will be written (through
// SubstitutionTable) against StoredChecksum: 0, or BadImage with Problem
// noted. To be called once the password is known and before any drive or
// file is touched.
uint16_t CheckHeldChecksum();

// Frees the held stream.
void ReleaseHeldImage();

}  // namespace image
