/*
 * Builds command blocks and a parameter list as bytes, and turns a drive's answers into capacities
 * and return codes. It sends nothing and keeps no state. Formatting a track takes a pair: the
 * block from FormatUnitCdb announces the length of the list that FormatUnitParameters builds.
 */
#include "platform/media/ufi_commands.h"

namespace media {
namespace {

// Fills from the last byte backwards; high bits that do not fit the field are dropped.
void PutBe(std::uint8_t* p, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

// Does no bounds check, so the caller checks the length first. Bytes 00 02 00 give 512.
std::uint32_t GetBe(std::span<const std::uint8_t> p, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[at + i];
    return value;
}

}  // namespace

UfiCdb TestUnitReadyCdb() { return {}; }

UfiCdb RequestSenseCdb(std::uint8_t allocation) {
    UfiCdb cdb{};
    cdb[0] = 0x03;
    cdb[4] = allocation;
    return cdb;
}

UfiCdb ReadFormatCapacitiesCdb(std::uint16_t allocation) {
    UfiCdb cdb{};
    cdb[0] = 0x23;
    PutBe(&cdb[7], allocation, 2);
    return cdb;
}

UfiCdb FormatUnitCdb(std::uint8_t track) {
    UfiCdb cdb{};
    cdb[0] = 0x04;
    cdb[1] = 0x17;  // format data, defect list format 7
    cdb[2] = track;
    // Must equal the size of the array FormatUnitParameters returns.
    PutBe(&cdb[7], 12, 2);  // parameter list length
    return cdb;
}

std::array<std::uint8_t, 12> FormatUnitParameters(std::uint8_t side, std::uint32_t blocks,
                                                  std::uint32_t blockLength) {
    std::array<std::uint8_t, 12> list{};
    list[1] = static_cast<std::uint8_t>(0xB0 | (side & 1));  // FOV, DCRT, single track, side
    list[3] = 0x08;                                          // one 8-byte format descriptor
    PutBe(&list[4], blocks, 4);
    // Starts at 9 because byte 8 stays zero: 512 is stored as 00 02 00.
    PutBe(&list[9], blockLength, 3);
    return list;
}

std::optional<FormatCapacities> ParseFormatCapacities(std::span<const std::uint8_t> answer) {
    // A 4-byte header and one 8-byte descriptor are the least that the fixed reads below need.
    if (answer.size() < 12) return std::nullopt;
    const std::size_t listLength = answer[3];
    if (listLength < 8 || listLength % 8 != 0 || answer.size() < 4 + listLength) {
        return std::nullopt;
    }
    if ((answer[8] & 0x03) == 0) return std::nullopt;  // descriptor type 0 is reserved
    FormatCapacities caps;
    caps.current = {GetBe(answer, 4, 4), GetBe(answer, 9, 3)};
    caps.state = static_cast<MediumState>(answer[8] & 0x03);
    // Descriptors after the current one start at 12. A list length of 16 ends at byte 20 and gives
    // one entry, a length of 8 none; bytes past the list are ignored.
    for (std::size_t at = 12; at + 8 <= 4 + listLength; at += 8) {
        caps.formattable.push_back({GetBe(answer, at, 4), GetBe(answer, at + 5, 3)});
    }
    return caps;
}

Code SenseCode(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    // Only the low four bits hold the key, so 0xF3 counts as 0x03.
    key &= 0x0F;
    if (key == 0x00) return code::kOk;
    if (key == 0x02 && asc == 0x3A) return code::kNotReady;  // medium not present
    if (key == 0x06 && asc == 0x28) return code::kNotReady;  // medium may have changed
    // Catches the remaining additional codes of key 0x02; key 0x06 has no such catch-all and ends
    // in kGeneralFailure.
    if (key == 0x02) return code::kNotReady;
    if (key == 0x07 && asc == 0x27) return code::kWriteProtect;
    if (key == 0x03 && asc == 0x30 && ascq == 0x01) return code::kGeneralFailure;  // unformatted
    if (key == 0x03 && (asc == 0x14 || asc == 0x15)) return code::kSectorNotFound;
    if (key == 0x03 && (asc == 0x10 || asc == 0x11)) return code::kReadFault;  // CRC, ECC
    if (key == 0x03 && asc == 0x0C) return code::kSectorNotFound;  // write error: format, retry
    return code::kGeneralFailure;
}

}  // namespace media
