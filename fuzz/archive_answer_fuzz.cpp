// The parent's decoding of what the jailed archive reader answers: any bytes
// a child that libdsk's bugs took over could write. Either they decode to one
// consistent diskette, or they are refused; a decoded answer encodes back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <set>

#include "fuzz/fuzz_support.h"
#include "tools/images/archive_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const auto answer = tools::DecodeArchiveAnswer(bytes);
    if (!answer) return 0;
    if (tools::EncodeArchiveAnswer(*answer) != bytes)
        fuzz::OracleFailed("a decoded answer does not encode back to its bytes");
    if (answer->What != tools::ArchiveAnswer::Read) return 0;
    const tools::ArchiveImage& a = answer->Archive;
    if (!tools::HoldableGeometry(a.Geometry) || a.Bytes.size() != a.Geometry.TotalBytes())
        fuzz::OracleFailed("an answer taken whose bytes are not its geometry's");
    std::set<uint64_t> seen;
    for (const tools::BadSector& bad : a.BadSectors) {
        const auto& w = bad.Where;
        if (w.Cylinder >= a.Geometry.cylinders || w.Head >= a.Geometry.heads || w.Sector < 1 ||
            w.Sector > a.Geometry.sectorsPerTrack)
            fuzz::OracleFailed("an answer taken with a bad sector outside its geometry");
        if (!seen.insert((uint64_t{w.Cylinder} << 16) | (w.Head << 8) | w.Sector).second)
            fuzz::OracleFailed("an answer taken with a bad sector twice");
    }
    return 0;
}
