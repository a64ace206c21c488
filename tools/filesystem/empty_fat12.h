// An empty FAT12 filesystem, laid out as DOS FORMAT leaves a diskette: a boot
// sector with the parameter block, two FATs that hold only the media byte, a
// root directory that holds only the volume label, and a data area left with
// the format fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoding/bpb.h"

namespace tools {

// A date and time as DOS keeps them (year 1980 to 2107).
struct DosMoment {
    int Year = 1980, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

// The volume serial DOS gives a diskette formatted at this moment: the high
// word is month·day plus second·hundredths, the low word hour·minute plus the
// year, each pair as the two bytes of a word.
uint32_t DosVolumeSerial(const DosMoment& moment);

// The serial as DOS shows it: "1234-ABCD".
std::string SerialText(uint32_t serial);

// Parameters for a diskette geometry that no standard format has, chosen as
// DOS chooses them for its own formats: one reserved sector, two FATs, the root
// directory and cluster size of the nearest density, the FATs as small as the
// clusters allow. Media byte 0xF0 ("other").
encoding::Bpb Fat12Parameters(uint16_t bytesPerSector, uint16_t sectorsPerTrack, uint16_t heads,
                              uint16_t cylinders);

// Checks a volume label given as UTF-8 and gives its code page 850 bytes, in
// capitals as DOS stores them. Answers why it cannot be a label ("" when it
// can): longer than 11 characters, a character outside code page 850, a
// control character, a leading space, or one of  " * + , . / : ; < = > ? [ \ ] |
std::string CheckVolumeLabel(const std::string& utf8, std::string& label);

struct EmptyFat12 {
    encoding::Bpb Bpb;  // the geometry and the filesystem's parameters
    std::string Label;  // code page 850, checked; "" for a diskette without a label
    uint32_t Serial = 0;
    DosMoment Moment;  // the label's date and time
};

// Why these parameters cannot hold a FAT12 filesystem ("" when they can): a
// sector smaller than 512 bytes, no room for the FATs or the root directory,
// FATs too small for the clusters, or more clusters than 12 bits count.
std::string CheckFat12Parameters(const encoding::Bpb& bpb);

// The whole diskette image, totalSectors × bytesPerSector bytes. The
// parameters must have passed CheckFat12Parameters.
std::vector<uint8_t> MakeEmptyFat12(const EmptyFat12& filesystem);

}  // namespace tools
