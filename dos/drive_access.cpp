/*
 * Talks to the diskette drive through DOS interrupt 21h: parameter queries and sets, track
 * transfers, formatting and the check of the target drive. Parameter blocks are copied into one
 * shared packet, sent by GenericIoctl and, for queries, copied back. Every control call leaves its
 * outcome in image::LastResult, which the next one overwrites, so a caller must look at it before
 * calling again. CheckTargetDrive builds on the query to decide whether the medium already has the
 * image's geometry.
 */
#include "dos/drive_access.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "dos/console_dialogue.h"
#include "dos/dos_state.h"
#include "encoding/bpb.h"
#include "encoding/byte_order.h"
#include "image/message_table.h"
#include "image/restore_state.h"
#include "image/result_codes.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/packets.h"

namespace dos {

using encoding::GetU16;
using encoding::PutU16;
namespace dp = image::dp;

// The figures agree with each other: 80 cylinders x 2 heads x 9 sectors = 1440. PresetQuery takes
// only the BPB from here and writes the other fields itself.
const image::DeviceParams DeviceParamsTemplate = image::MakeDeviceParams({
    .Bpb =
        {
            .bytesPerSector = 512,
            .sectorsPerCluster = 2,
            .reservedSectors = 1,
            .fatCount = 2,
            .rootEntries = 224,
            .totalSectors = 1440,
            .mediaDescriptor = 0xF9,
            .sectorsPerFat = 5,
            .sectorsPerTrack = 9,
            .heads = 2,
            .hiddenSectors = 0,
            .largeTotalSectors = 0,
        },
    .Cylinders = 80,
    .DeviceType = 2,
    .DeviceAttributes = 2,
});

uint8_t DriveNumber() {
    // 'a' and 'A' both become 0x41 and give 1; 'b' gives 2. The cast to unsigned char is needed
    // because toupper is undefined for negative values.
    return static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(DriveName[0])) - 0x40);
}

namespace {

uint16_t ExtendedError() {
    Registers r;
    // DOS answers for the most recent failed call, so no other interrupt 21h call may come between
    // the failure and this one.
    r.AX = 0x5900;
    r.BX = 0;
    Int21h(r);
    return r.AX;
}

// One call of 440Dh, category 08h. After a failed get, read, write or
// format the code comes from the extended error; a failed set leaves it in
// AX.
uint16_t GenericIoctl(uint8_t drive, uint8_t minor, uint8_t* packet, std::size_t size) {
    Registers r;
    r.AX = 0x440D;
    r.BX = drive;  // BH = 0
    r.CX = static_cast<uint16_t>(0x0800 | minor);
    // DOS expects the packet's address in DS:DX, so the buffer is first lent out as a segment and
    // offset.
    const FarAddress a = LendBuffer(packet, size);
    r.DS = SegmentOf(a);
    r.DX = OffsetOf(a);
    Int21h(r);
    // The carry flag alone tells failure. Success writes 0, so an older error does not linger in
    // LastResult.
    if (!r.Carry) image::LastResult = 0;
    else if (minor == MinorSetDeviceParams) image::LastResult = r.AX;
    else image::LastResult = ExtendedError();
    return image::LastResult;
}

// Track layout: sector k + 1 of 512 bytes, for k below the sectors per track
// (low byte) and below 64.
void WriteLayout(uint16_t sectorsPerTrack) {
    PutU16(DeviceParamsPacket.Bytes + dpp::LayoutCount, sectorsPerTrack);
    const unsigned n = sectorsPerTrack & 0xFF;
    for (unsigned k = 0; k < n && k < MaxLayoutEntries; ++k)
        WriteLayoutEntry(DeviceParamsPacket, k, {static_cast<uint16_t>(k + 1), 512});
}

// Block -> packet: BPB, device type, cylinders, attributes.
void BlockToPacket(const image::DeviceParams& block) {
    // Block and packet keep these fields at different offsets, so they are copied one by one. The
    // special functions byte and the track layout are not set here; the caller adds them.
    uint8_t* p = DeviceParamsPacket.Bytes;
    std::memcpy(p + dpp::Bpb, block.Bytes, BpbSize);
    p[dpp::DeviceType] = block.Bytes[dp::DeviceType];
    PutU16(p + dpp::Cylinders, GetU16(block.Bytes + dp::Cylinders));
    PutU16(p + dpp::DeviceAttributes, GetU16(block.Bytes + dp::DeviceAttributes));
}

// Packet -> block; bytes 25 to 30 of the block are left alone.
void PacketToBlock(image::DeviceParams& block) {
    const uint8_t* p = DeviceParamsPacket.Bytes;
    std::memcpy(block.Bytes, p + dpp::Bpb, BpbSize);
    block.Bytes[dp::DeviceType] = p[dpp::DeviceType];
    PutU16(block.Bytes + dp::Cylinders, GetU16(p + dpp::Cylinders));
    PutU16(block.Bytes + dp::DeviceAttributes, GetU16(p + dpp::DeviceAttributes));
}

// The shared packet still holds what the last set or query left in it, so each query starts from
// known contents. The template's 9 sectors per track are raised to 36 in the packet only, with a
// layout of 36 entries to match.
void PresetQuery() {
    uint8_t* p = DeviceParamsPacket.Bytes;
    std::memcpy(p + dpp::Bpb, DeviceParamsTemplate.Bytes, BpbSize);
    p[dpp::DeviceType] = 2;
    PutU16(p + dpp::Cylinders, 80);
    PutU16(p + dpp::DeviceAttributes, 0);
    PutU16(p + dpp::Bpb + encoding::bpb::kSectorsPerTrack, 36);
    WriteLayout(36);
}

uint16_t SetOnce(uint8_t special) {
    // Only this byte differs between the calls of a pair in SetDriveParams; the rest of the packet
    // is sent again as it stands.
    DeviceParamsPacket.Bytes[dpp::SpecialFunctions] = special;
    return GenericIoctl(DriveNumber(), MinorSetDeviceParams, DeviceParamsPacket.Bytes,
                        sizeof DeviceParamsPacket);
}

uint16_t TrackCall(uint8_t drive, uint8_t minor, uint8_t* buffer, uint16_t head, uint16_t cylinder,
                   uint16_t firstSector, uint16_t count) {
    // The buffer is lent for image::TrackBytes whatever the count, so it must be that long even
    // when only a few sectors are moved, and TrackBytes must be set beforehand.
    TrackRequest = MakeRwBlock({.SpecialFunctions = 0,
                                .Head = head,
                                .Cylinder = cylinder,
                                .FirstSector = firstSector,
                                .SectorCount = count,
                                .Buffer = LendBuffer(buffer, image::TrackBytes)});
    return GenericIoctl(drive, minor, TrackRequest.Bytes, sizeof TrackRequest);
}

bool OneOf(uint16_t v, std::initializer_list<uint16_t> set) {
    for (uint16_t s : set)
        if (v == s) return true;
    return false;
}

}  // namespace

uint16_t QueryDeviceParams(uint8_t special, image::DeviceParams& destination) {
    PresetQuery();
    DeviceParamsPacket.Bytes[dpp::SpecialFunctions] = special;
    GenericIoctl(DriveNumber(), MinorGetDeviceParams, DeviceParamsPacket.Bytes,
                 sizeof DeviceParamsPacket);
    // After a failure the block receives whatever the packet then holds, so its contents mean
    // little unless the returned code is 0.
    PacketToBlock(destination);
    return image::LastResult;
}

uint16_t SetDriveParams(uint16_t command, const image::DeviceParams& block) {
    BlockToPacket(block);
    // The layout follows the block's own sector count: a block with 18 sectors per track gets
    // entries 1 to 18. Without this the packet would keep the layout of an earlier call, such as
    // the 36 entries of a query.
    WriteLayout(GetU16(block.Bytes + encoding::bpb::kSectorsPerTrack));
    // Where two sets are made, the second decides the drive's final state and also the returned
    // code; a failure of the first is not seen by the caller.
    switch (command) {
        case 0:
            SetOnce(SpecialCurrentMedium | SpecialSameSizeSectors);
            SetOnce(SpecialSameSizeSectors);
            break;
        case 1:
            SetOnce(SpecialSameSizeSectors);
            SetOnce(SpecialCurrentMedium | SpecialSameSizeSectors);
            break;
        default:
            SetOnce(SpecialCurrentMedium | SpecialSameSizeSectors);
            break;
    }
    // Set even when the calls failed, so it tells that a change was tried, not that it took
    // effect.
    image::DriveParamsChanged = 1;
    return image::LastResult;
}

uint16_t ReadTrack(uint8_t drive, uint8_t* buffer, uint16_t head, uint16_t cylinder,
                   uint16_t firstSector, uint16_t count) {
    return TrackCall(drive, MinorReadTrack, buffer, head, cylinder, firstSector, count);
}

uint16_t WriteTrack(uint8_t drive, uint8_t* buffer, uint16_t head, uint16_t cylinder,
                    uint16_t firstSector, uint16_t count) {
    return TrackCall(drive, MinorWriteTrack, buffer, head, cylinder, firstSector, count);
}

uint16_t FormatAndVerifyTrack(uint16_t head, uint16_t cylinder) {
    // The request names no sectors; their number and size come from the parameters set in the
    // drive before, so SetDriveParams has to precede formatting in a new geometry.
    FormatRequest = MakeFvBlock({.SpecialFunctions = 0, .Head = head, .Cylinder = cylinder});
    return GenericIoctl(DriveNumber(), MinorFormatTrack, FormatRequest.Bytes, sizeof FormatRequest);
}

uint16_t CheckTargetDrive(const char* name) {
    // Function 440Eh answers 0 when the drive has a single letter. Another answer means that B:
    // shares its drive with a second letter, and the check ends before the medium is looked at.
    if (name[0] == 'b' || name[0] == 'B') {
        Registers r;
        r.AX = 0x440E;
        r.BX = 2;
        Int21h(r);
        if (r.AL() != 0) {
            PrintPrefixed(image::MsgSecondLetter);
            return FormattingNeeded;
        }
    }
    Registers r;
    r.AX = 0x4408;
    r.BX = DriveNumber();
    Int21h(r);
    // AL is 0 for a removable medium and 1 for a fixed one. An invalid drive comes back as error
    // 15 in the same register, so one byte serves for both tests.
    const uint8_t removable = r.AL();
    if (removable == 1) {
        PrintPrefixed(image::MsgNotRemovable);
        return image::NotRemovable;
    }
    if (removable == 15) {
        PrintPrefixed(image::MsgInvalidDrive);
        return image::NoSuchDrive;
    }

    QueryDeviceParams(1, MediumParams);
    if (image::LastResult != 0) {
        // These two codes end the check with formatting turned on. Any other failure goes on to
        // the geometry tests below, and 26 does so without a report.
        if (image::LastResult == 30 || image::LastResult == 31) {
            image::FormatMode = 1;
            return MediumUnreadable;
        }
        if (image::LastResult != 26) ReportFailure(image::LastResult, site::DriveCheckQuery);
    }

    const image::DeviceParamsFields medium = image::ReadDeviceParams(MediumParams);
    const uint16_t sectors = medium.Bpb.sectorsPerTrack;
    const uint16_t heads = medium.Bpb.heads;
    // Sectors and heads are checked against their lists before the division, which also keeps its
    // divisor from being zero.
    if (!OneOf(sectors, {8, 9, 15, 18, 25, 36})) return FormattingNeeded;
    if (!OneOf(heads, {1, 2})) return FormattingNeeded;
    // The total comes from the image, the divisor from the medium. An image of 2880 sectors on a
    // medium with 2 heads and 18 sectors gives 2880 / 36 = 80. An image of 1440 sectors there
    // gives 40, which passes the list but fails the comparison with the image's 9 sectors.
    const auto q =
        static_cast<uint16_t>(image::TotalSectors / static_cast<uint16_t>(heads * sectors));
    if (!OneOf(q, {40, 77, 80, 9952})) return FormattingNeeded;
    // A matching geometry returns the query's code, so a match after code 26 yields 26 and not
    // MediumMatches.
    if (sectors == image::SectorsPerTrack && heads == image::HeadCount && q == image::CylinderCount)
        return image::LastResult;
    return FormattingNeeded;
}

}  // namespace dos
