// The damaged self-restoring files both restorers' tests run: each case makes
// a damaged copy of a file whose diskette is 1.44M (80 x 2 x 18) of noise, so
// that its sector data lie in stored blocks, where a flipped byte of the
// stream is a flipped byte of the data. Each names the exit code and the
// restorer's own line it must end with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/checksum.h"
#include "tests/image/record_stream_edit.h"

namespace testimage {

inline constexpr std::size_t NoiseTrackBytes = 18 * 512;
inline constexpr std::size_t NoiseDisketteBytes = 80 * 2 * NoiseTrackBytes;

// Header fields at their offsets from the image offset.
inline constexpr std::size_t HeadsAt = 15;
inline constexpr std::size_t CylindersAt = 31;
inline constexpr std::size_t ChecksumAt = 36;
inline constexpr std::size_t StreamLengthFieldAt = 38;

struct DamageCase {
    const char* Name;
    // Makes the damaged copy from the file and its image offset.
    std::string (*Damage)(const std::string& file, std::size_t offset);
    int Exit;
    const char* Line;  // after "KOVA: "
    // The case is about the diskette the header describes: the /D image
    // file is not written either.
    bool AboutTheDiskette = false;
};

inline void PutU16(std::string& bytes, std::size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// A copy whose sector data end `tracks` tracks later (zero tracks added) or
// earlier, with a stored checksum that matches its data.
inline std::string WithTracks(const std::string& file, std::size_t offset, int tracks) {
    std::string records = RecordsOf(file, offset);
    const std::size_t sectorData = records.size() - NoiseDisketteBytes;
    if (tracks > 0) records.append(std::size_t(tracks) * NoiseTrackBytes, '\0');
    else records.resize(records.size() - std::size_t(-tracks) * NoiseTrackBytes);
    std::string copy = WithRecords(file, offset, records);
    PutU16(copy, offset + ChecksumAt,
           image::ChecksumOf(records.data() + sectorData, records.size() - sectorData));
    return copy;
}

inline std::string FlipStreamByte(const std::string& file, std::size_t offset, std::size_t at) {
    std::string copy = file;
    copy[offset + HeaderSize + at] ^= 0x10;
    return copy;
}

inline std::string WithHeaderField(const std::string& file, std::size_t at, uint16_t value) {
    std::string copy = file;
    PutU16(copy, at, value);
    return copy;
}

inline const std::vector<DamageCase>& DamageCases() {
    static const std::vector<DamageCase> cases = {
        {"CutInsideTheHeader",
         [](const std::string& f, std::size_t at) { return f.substr(0, at + 20); }, 38,
         "the file ends before the compressed image"},
        {"CutBeforeTheImage",
         [](const std::string& f, std::size_t at) { return f.substr(0, at - 100); }, 38,
         "the file ends before the compressed image"},
        {"CutBeforeTheStream",
         [](const std::string& f, std::size_t at) { return f.substr(0, at + HeaderSize); }, 38,
         "the file ends before the compressed image"},
        {"CutInsideTheStream",
         [](const std::string& f, std::size_t at) { return f.substr(0, at + HeaderSize + 300); },
         38, "the file ends inside the compressed image"},
        {"CutInsideTheSectorData",
         [](const std::string& f, std::size_t at) {
             return f.substr(0, at + HeaderSize + StreamLengthAt(f, at) / 2);
         },
         38, "the file ends inside the compressed image"},
        // The first block holds the texts, in codes of its own (type 2):
        // the flip makes its type the reserved 3.
        {"FlippedAtTheStartOfTheStream",
         [](const std::string& f, std::size_t at) {
             std::string copy = f;
             copy[at + HeaderSize] ^= 0x02;
             return copy;
         },
         13, "the compressed image is damaged"},
        {"FlippedInTheMiddleOfTheStream",
         [](const std::string& f, std::size_t at) {
             return FlipStreamByte(f, at, StreamLengthAt(f, at) / 2);
         },
         13, "the data differ from the image's checksum"},
        {"FlippedAtTheEndOfTheStream",
         [](const std::string& f, std::size_t at) {
             return FlipStreamByte(f, at, StreamLengthAt(f, at) - 1);
         },
         13, "the data differ from the image's checksum"},
        // The file is whole; the stream its header counts does not end.
        {"StreamLengthTooShort",
         [](const std::string& f, std::size_t at) {
             std::string copy = f;
             PutU32(copy, at + StreamLengthFieldAt, StreamLengthAt(f, at) - 1000);
             return copy;
         },
         13, "the compressed image is damaged"},
        {"StoredChecksumDiffers",
         [](const std::string& f, std::size_t at) {
             std::string copy = f;
             copy[at + ChecksumAt] ^= 0x5A;
             return copy;
         },
         13, "the data differ from the image's checksum"},
        // One track more fits the room for the texts; thirty do not.
        {"OneExtraTrack", [](const std::string& f, std::size_t at) { return WithTracks(f, at, 1); },
         13, "the compressed image holds more than the header's diskette", true},
        {"ThirtyExtraTracks",
         [](const std::string& f, std::size_t at) { return WithTracks(f, at, 30); }, 13,
         "the compressed image holds more than the header's diskette", true},
        {"OneTrackTooFew",
         [](const std::string& f, std::size_t at) { return WithTracks(f, at, -1); }, 13,
         "the compressed image ends before the diskette's last track", true},
        {"CylinderCountBeyondAnyDiskette",
         [](const std::string& f, std::size_t at) {
             return WithHeaderField(f, at + CylindersAt, 65534);
         },
         13, "the image's diskette geometry is damaged", true},
        {"OneCylinderMoreThanTheData",
         [](const std::string& f, std::size_t at) {
             return WithHeaderField(f, at + CylindersAt, 81);
         },
         13, "the compressed image ends before the diskette's last track", true},
        {"OneHeadForTwoHeadsOfData",
         [](const std::string& f, std::size_t at) { return WithHeaderField(f, at + HeadsAt, 1); },
         13, "the compressed image holds more than the header's diskette", true},
    };
    return cases;
}

}  // namespace testimage
