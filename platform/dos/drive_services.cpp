// Drive functions 4408h, 440Eh and the generic device control of category
// 08h, translated onto the drives of platform/media. The drives answer the
// same numbers DOS uses for the codes the restorer tests (19, 21, 26, 27,
// 30, 31), so their codes are handed on unchanged.
#include <algorithm>

#include "encoding/bpb.h"
#include "encoding/byte_order.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/services.h"

namespace dos {
namespace {

using encoding::GetU16;
using encoding::GetU32;
using encoding::PutU16;
using encoding::PutU32;
using encoding::ReadBpb;
using encoding::WriteBpb;

uint8_t SizeCodeOf(uint16_t bytes) {
    uint8_t code = 0;
    while (code < 7 && (128u << code) < bytes) ++code;
    return code;
}

// A drive that refuses to be used says why before the restorer answers the code.
uint16_t Answered(Machine& m, media::Drive& d, uint16_t code) {
    if (code == error::InvalidDrive || code == error::AccessDenied) m.ReportRefusal(d.Refusal());
    return code;
}

// The sector number a track request's first-sector index stands for.
uint16_t FirstSectorNumber(const BlockDeviceState& state, uint16_t index) {
    if (index < state.Layout.size()) return state.Layout[index].SectorNumber;
    return static_cast<uint16_t>(index + 1);
}

}  // namespace

uint16_t DosRemovableQuery(Machine& m, uint8_t drive, uint8_t& fixed) {
    auto d = m.DriveAt(drive);
    if (!d || d->Kind() == media::DriveKind::kNone) return error::InvalidDrive;
    // DOS answers "invalid function" for redirected drives (network drives
    // and CD-ROMs behind their redirector).
    if (d->Kind() == media::DriveKind::kRemote || d->Kind() == media::DriveKind::kCdRom)
        return error::InvalidFunction;
    bool removable = false;
    const uint16_t code = Answered(m, *d, d->QueryRemovable(removable));
    if (code != 0) return code;
    fixed = removable ? 0 : 1;
    return 0;
}

uint16_t DosLogicalDriveMap(Machine& m, uint8_t drive, uint8_t& mappedTo) {
    auto d = m.DriveAt(drive);
    if (!d || d->Kind() == media::DriveKind::kNone || !m.Drives()) return error::InvalidDrive;
    mappedTo = m.Drives()->LogicalMap(m.LetterOf(drive));
    return 0;
}

uint16_t DosGetDeviceParams(Machine& m, uint8_t drive, DEVICEPARAMS& packet) {
    auto d = m.DriveAt(drive);
    if (!d) return error::InvalidDrive;
    media::DriveParams params;
    const bool medium = (packet.Bytes[dpp::SpecialFunctions] & SpecialCurrentMedium) != 0;
    const uint16_t code =
        Answered(m, *d, medium ? d->GetMediumParams(params) : d->GetDefaultParams(params));
    if (code != 0) return code;
    packet.Bytes[dpp::DeviceType] = static_cast<uint8_t>(params.deviceType);
    PutU16(packet.Bytes + dpp::DeviceAttributes, params.attributes);
    PutU16(packet.Bytes + dpp::Cylinders, params.cylinders);
    packet.Bytes[dpp::MediaType] = 0;
    WriteBpb(packet.Bytes + dpp::Bpb, params.bpb);
    return 0;
}

uint16_t DosSetDeviceParams(Machine& m, uint8_t drive, const DEVICEPARAMS& packet) {
    auto d = m.DriveAt(drive);
    if (!d) return error::InvalidDrive;
    const uint8_t special = packet.Bytes[dpp::SpecialFunctions];
    const std::size_t count =
        std::min<std::size_t>(GetU16(packet.Bytes + dpp::LayoutCount), MaxLayoutEntries);
    std::vector<LayoutEntry> layout;
    for (std::size_t k = 0; k < count; ++k) layout.push_back(ReadLayoutEntry(packet, k));

    BlockDeviceState& state = m.DeviceState(drive);
    if (special & SpecialLayoutOnly) {
        state.Layout = std::move(layout);
        return 0;
    }
    media::DriveParams params;
    params.bpb = ReadBpb(packet.Bytes + dpp::Bpb);
    params.cylinders = GetU16(packet.Bytes + dpp::Cylinders);
    params.deviceType = static_cast<media::DeviceType>(packet.Bytes[dpp::DeviceType]);
    params.attributes = GetU16(packet.Bytes + dpp::DeviceAttributes);
    // Bit 0 set: the BPB describes the medium in the drive; clear: it becomes
    // the drive's default BPB.
    const auto command = (special & SpecialCurrentMedium) ? media::SetCommand::kReplaceMedium
                                                          : media::SetCommand::kReplaceDefault;
    const uint16_t code = Answered(m, *d, d->SetParams(command, params));
    if (code != 0) return code;
    if (!layout.empty()) state.Layout = std::move(layout);
    if (command == media::SetCommand::kReplaceMedium)
        state.BytesPerSector = params.bpb.bytesPerSector;
    return 0;
}

namespace {

struct TrackTransfer {
    uint16_t Code = 0;
    std::shared_ptr<media::Drive> Drive;
    RwBlockFields Fields;
    uint16_t FirstSector = 1;
    uint8_t* Buffer = nullptr;
    std::size_t Length = 0;
};

TrackTransfer PrepareTransfer(Machine& m, uint8_t drive, const RWBLOCK& request) {
    TrackTransfer t;
    t.Drive = m.DriveAt(drive);
    if (!t.Drive) {
        t.Code = error::InvalidDrive;
        return t;
    }
    t.Fields = ReadRwBlock(request);
    const BlockDeviceState& state = m.DeviceState(drive);
    t.FirstSector = FirstSectorNumber(state, t.Fields.FirstSector);
    t.Length = std::size_t{t.Fields.SectorCount} * state.BytesPerSector;
    t.Buffer = FarBytes(t.Fields.Buffer, t.Length);
    if (!t.Buffer) t.Code = error::InvalidData;
    return t;
}

}  // namespace

uint16_t DosReadTrack(Machine& m, uint8_t drive, const RWBLOCK& request) {
    TrackTransfer t = PrepareTransfer(m, drive, request);
    if (t.Code != 0) return t.Code;
    return Answered(
        m, *t.Drive,
        t.Drive->ReadTrack(t.Fields.Cylinder, t.Fields.Head, t.FirstSector, t.Fields.SectorCount,
                           std::span<uint8_t>(t.Buffer, t.Length)));
}

uint16_t DosWriteTrack(Machine& m, uint8_t drive, const RWBLOCK& request) {
    TrackTransfer t = PrepareTransfer(m, drive, request);
    if (t.Code != 0) return t.Code;
    return Answered(
        m, *t.Drive,
        t.Drive->WriteTrack(t.Fields.Cylinder, t.Fields.Head, t.FirstSector, t.Fields.SectorCount,
                            std::span<const uint8_t>(t.Buffer, t.Length)));
}

uint16_t DosFormatTrack(Machine& m, uint8_t drive, FVBLOCK& request) {
    auto d = m.DriveAt(drive);
    if (!d) return error::InvalidDrive;
    const FvBlockFields f = ReadFvBlock(request);
    // Bit 0: only ask whether the layout can be formatted (0 back: it can).
    if (f.SpecialFunctions & 0x01) {
        request.Bytes[0] = 0;
        return 0;
    }
    const BlockDeviceState& state = m.DeviceState(drive);
    // Kept between calls: formatting a track allocates nothing once the list
    // has grown to a track's sectors.
    thread_local std::vector<media::SectorId> ids;
    ids.clear();
    if (!state.Layout.empty()) {
        for (const LayoutEntry& e : state.Layout)
            ids.push_back({static_cast<uint8_t>(f.Cylinder), static_cast<uint8_t>(f.Head),
                           static_cast<uint8_t>(e.SectorNumber), SizeCodeOf(e.SectorSize)});
    } else {
        // No layout sent yet: the sectors of the parameters in use.
        media::DriveParams params;
        if (d->GetMediumParams(params) != 0 && d->GetDefaultParams(params) != 0)
            return error::GeneralFailure;
        for (uint16_t s = 1; s <= params.bpb.sectorsPerTrack; ++s)
            ids.push_back({static_cast<uint8_t>(f.Cylinder), static_cast<uint8_t>(f.Head),
                           static_cast<uint8_t>(s), SizeCodeOf(params.bpb.bytesPerSector)});
    }
    return Answered(m, *d, d->FormatTrack(f.Cylinder, f.Head, ids));
}

}  // namespace dos
