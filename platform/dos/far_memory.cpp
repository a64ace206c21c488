/*
 * Keeps a table of 64 loans that ties segments to program buffers. LendBuffer fills an entry,
 * LoanOf looks it up for FarBytes and FarString, and ReturnBuffer empties it. An entry holds just
 * a pointer and a size, so the buffer stays the program's own.
 */
#include "platform/dos/far_memory.h"

#include <array>
#include <cstring>

namespace dos {
namespace {

struct Loan {
    uint8_t* Base = nullptr;
    std::size_t Size = 0;
};

// Segment s names slot s - FirstSegment. Slots are reused round robin once
// all are taken; a program lends a buffer right before each call.
constexpr uint16_t FirstSegment = 0x1000;
constexpr std::size_t SlotCount = 64;
std::array<Loan, SlotCount> Loans;
std::size_t NextSlot = 0;

}  // namespace

FarAddress LendBuffer(void* buffer, std::size_t size) {
    auto* base = static_cast<uint8_t*>(buffer);
    if (size > 0xFFFF) size = 0xFFFF;
    for (std::size_t i = 0; i < SlotCount; ++i) {
        if (Loans[i].Base == base) {
            Loans[i].Size = size;
            return MakeFar(static_cast<uint16_t>(FirstSegment + i), 0);
        }
    }
    std::size_t slot = SlotCount;
    for (std::size_t i = 0; i < SlotCount; ++i) {
        if (!Loans[i].Base) {
            slot = i;
            break;
        }
    }
    if (slot == SlotCount) {
        // Taking over a used entry redirects its earlier addresses to the new buffer, so an
        // address holds just until its slot is reused.
        slot = NextSlot;
        NextSlot = (NextSlot + 1) % SlotCount;
    }
    Loans[slot] = {base, size};
    return MakeFar(static_cast<uint16_t>(FirstSegment + slot), 0);
}

void ReturnBuffer(void* buffer) {
    for (auto& loan : Loans)
        if (loan.Base == buffer) loan = {};
}

namespace {
const Loan* LoanOf(FarAddress address) {
    const uint16_t segment = SegmentOf(address);
    if (segment < FirstSegment || segment >= FirstSegment + SlotCount) return nullptr;
    const Loan& loan = Loans[segment - FirstSegment];
    return loan.Base ? &loan : nullptr;
}
}  // namespace

uint8_t* FarBytes(FarAddress address, std::size_t length) {
    const Loan* loan = LoanOf(address);
    if (!loan) return nullptr;
    const std::size_t offset = OffsetOf(address);
    // Subtracting after the first test cannot wrap, as offset + length could. With Size 512 and
    // offset 500, length 12 passes and 13 is refused.
    if (offset > loan->Size || length > loan->Size - offset) return nullptr;
    return loan->Base + offset;
}

const char* FarString(FarAddress address) {
    const Loan* loan = LoanOf(address);
    if (!loan) return nullptr;
    const std::size_t offset = OffsetOf(address);
    // An offset equal to Size leaves no byte for a NUL, though FarBytes accepts it with length 0.
    if (offset >= loan->Size) return nullptr;
    const void* nul = std::memchr(loan->Base + offset, 0, loan->Size - offset);
    return nul ? reinterpret_cast<const char*>(loan->Base + offset) : nullptr;
}

}  // namespace dos
