/*
 * Converts the track packets between their byte form and plain structs, and reaches single entries
 * of the track layout. The byte writer and reader advance through the packet, so the order of the
 * calls is the layout, and each Make and Read pair must keep the same order and widths.
 */
#include "platform/dos/packets.h"

#include "encoding/byte_order.h"

namespace dos {

// One byte, four words and a double word fill the 13 bytes.
RWBLOCK MakeRwBlock(const RwBlockFields& f) {
    RWBLOCK packet;
    encoding::ByteWriter w(packet.Bytes);
    w.U8(f.SpecialFunctions);
    w.U16(f.Head);
    w.U16(f.Cylinder);
    w.U16(f.FirstSector);
    w.U16(f.SectorCount);
    w.U32(f.Buffer);
    return packet;
}

RwBlockFields ReadRwBlock(const RWBLOCK& packet) {
    encoding::ByteReader r(packet.Bytes);
    RwBlockFields f;
    f.SpecialFunctions = r.U8();
    f.Head = r.U16();
    f.Cylinder = r.U16();
    f.FirstSector = r.U16();
    f.SectorCount = r.U16();
    f.Buffer = r.U32();
    return f;
}

FVBLOCK MakeFvBlock(const FvBlockFields& f) {
    FVBLOCK packet;
    encoding::ByteWriter w(packet.Bytes);
    w.U8(f.SpecialFunctions);
    w.U16(f.Head);
    w.U16(f.Cylinder);
    return packet;
}

FvBlockFields ReadFvBlock(const FVBLOCK& packet) {
    encoding::ByteReader r(packet.Bytes);
    FvBlockFields f;
    f.SpecialFunctions = r.U8();
    f.Head = r.U16();
    f.Cylinder = r.U16();
    return f;
}

// Entry 2 starts at byte 40 + 2 * 4 = 48; an index of 64 or more reads as zeros.
LayoutEntry ReadLayoutEntry(const DEVICEPARAMS& packet, std::size_t k) {
    if (k >= MaxLayoutEntries) return {};
    const uint8_t* p = packet.Bytes + dpp::Layout + k * LayoutEntrySize;
    return {encoding::GetU16(p), encoding::GetU16(p + 2)};
}

// An index out of range is ignored, and the count at dpp::LayoutCount is not changed here.
void WriteLayoutEntry(DEVICEPARAMS& packet, std::size_t k, LayoutEntry entry) {
    if (k >= MaxLayoutEntries) return;
    uint8_t* p = packet.Bytes + dpp::Layout + k * LayoutEntrySize;
    encoding::PutU16(p, entry.SectorNumber);
    encoding::PutU16(p + 2, entry.SectorSize);
}

}  // namespace dos
