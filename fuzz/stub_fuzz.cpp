// The stub scan: the slot marker's search (the writable sections the ELF
// section table names first, then the whole file), the stub program's size
// from its ELF header and the window restorer's header, as kova build, info
// and extract look through a stub.
//
// Input: the stub's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/record_file.h"
#include "image/stub_slot.h"
#include "image/window_program.h"
#include "tools/selfrestoring/slot_marker.h"

namespace {

// Where the marker occurs first, and whether it occurs more than once.
struct Occurrences {
    std::optional<std::size_t> First;
    bool Several = false;
};

Occurrences FindMarkers(const std::vector<uint8_t>& bytes, const uint8_t* marker) {
    Occurrences found;
    if (bytes.empty()) return found;
    const uint8_t* from = bytes.data();
    const uint8_t* end = bytes.data() + bytes.size();
    while (const void* hit =
               memmem(from, static_cast<std::size_t>(end - from), marker, image::SlotMarkerSize)) {
        const auto at = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - bytes.data());
        if (found.First) {
            found.Several = true;
            break;
        }
        found.First = at;
        from = static_cast<const uint8_t*>(hit) + 1;
    }
    return found;
}

// Whatever the section table says, the search answers a place that holds the
// marker, and the only one when there is one.
void CheckSlotSearch(const std::vector<uint8_t>& bytes, const uint8_t* marker) {
    const int fd = fuzz::MemoryFile(bytes);
    const std::optional<uint64_t> got = tools::FindSlotMarker(fd, bytes.size());
    const Occurrences expected = FindMarkers(bytes, marker);
    if (!expected.First) {
        if (got) fuzz::OracleFailed("a slot marker was found where there is none");
        return;
    }
    if (!got) fuzz::OracleFailed("the slot marker was not found");
    if (*got > bytes.size() - image::SlotMarkerSize ||
        std::memcmp(bytes.data() + *got, marker, image::SlotMarkerSize) != 0)
        fuzz::OracleFailed("the slot search answers a place without the marker");
    if (!expected.Several && *got != *expected.First)
        fuzz::OracleFailed("the slot search answers another place than the only marker");
}

// A stub with one slot, embedded as kova build does before an image the
// reader accepts: the reader finds that slot, and the pieces it reports lie
// inside the stub.
void CheckEmbedded(const std::vector<uint8_t>& stub, std::size_t slot) {
    static const std::vector<uint8_t> image = fuzz::SmallImagePart();
    const uint32_t imageOffset = image::ImageOffsetFor(stub.size());
    std::vector<uint8_t> file = stub;
    image::WriteSlot(file.data() + slot, imageOffset, image::DefaultPasswordBaseOffset);
    file.resize(imageOffset, 0);
    file.insert(file.end(), image.begin(), image.end());

    const fuzz::ReadOutcome read = fuzz::ReadBytes(file, std::nullopt, false, true);
    if (read.Code != 0)
        fuzz::OracleFailed("a file around a stub with one slot is refused: " + read.Message);
    const tools::ImageReport& r = read.Report;
    if (r.SlotOffset != slot || r.ImageOffset != imageOffset)
        fuzz::OracleFailed("the reader found the slot at " + std::to_string(r.SlotOffset) +
                           ", not at " + std::to_string(slot));
    if (r.StubProgramBytes > imageOffset)
        fuzz::OracleFailed("the stub program's size reaches past the stub");
    if (r.WindowProgram) {
        const image::WindowProgramPart& w = *r.WindowProgram;
        uint8_t marker[image::WindowProgramMarkerSize];
        image::WindowProgramMarker(marker);
        if (w.Offset + image::WindowProgramHeaderSize + uint64_t{w.Packed} > imageOffset ||
            std::memcmp(file.data() + w.Offset, marker, sizeof marker) != 0)
            fuzz::OracleFailed("the window restorer reported lies outside the stub");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    uint8_t marker[image::SlotMarkerSize];
    image::SlotMarker(marker);
    const std::vector<uint8_t> stub(data, data + size);
    CheckSlotSearch(stub, marker);
    const long slot = image::FindSlot(data, size);
    if (slot >= 0) CheckEmbedded(stub, static_cast<std::size_t>(slot));
    return 0;
}
