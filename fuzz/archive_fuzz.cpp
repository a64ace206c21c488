// Any file kova build, info or write take that is no self-restoring file:
// the mark check in memory, libdsk in the jailed child, and the parent's
// decoding of its answer. kova's own process must never crash, and the bytes
// must end as a raw image, an archive, or a refusal with exit code 1 or 2.
//
// libdsk runs in the child, outside this process's coverage: the harness
// counts the inputs on which libdsk crashed, overran its limits or looped (a
// damaged archive to kova), prints the count at the end, and keeps those
// inputs in the folder KOVA_FUZZ_JAIL_FINDS names, when set.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/images/disk_image.h"
#include "tools/output/tool_error.h"

namespace {

unsigned long jailFinds = 0;

void ReportFinds() {
    std::fprintf(stderr, "archive_fuzz: libdsk failed inside the jail on %lu inputs\n", jailFinds);
}

bool ReaderFailed(const std::string& message) {
    for (const char* sign :
         {"its reader crashed", "its reader was still at it", "its reader went beyond",
          "its reader failed", "its reader gave an answer"})
        if (message.find(sign) != std::string::npos) return true;
    return false;
}

void Keep(const uint8_t* data, std::size_t size) {
    static const char* folder = std::getenv("KOVA_FUZZ_JAIL_FINDS");
    if (!folder) return;
    uint64_t hash = 1469598103934665603ull;  // FNV-1a names the input
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "/jail-%016llx", static_cast<unsigned long long>(hash));
    std::ofstream(std::string(folder) + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool registered = (std::atexit(ReportFinds), true);
    (void)registered;
    tools::DiskImageOptions options;
    options.AllowBadSectors = true;
    try {
        const tools::DiskImage image =
            tools::DiskImageFromBytes(std::vector<uint8_t>(data, data + size), "fuzz.img", options);
        const auto& f = image.Geometry.Fields;
        const uint64_t expected =
            uint64_t{f.Cylinders} * f.Bpb.heads * f.Bpb.sectorsPerTrack * f.Bpb.bytesPerSector;
        if (image.Bytes.size() != expected)
            fuzz::OracleFailed("the image's bytes are not its geometry's size");
        if (image.IsArchive)
            for (const tools::BadSector& bad : image.FilledSectors)
                if (bad.Where.Cylinder >= f.Cylinders || bad.Where.Head >= f.Bpb.heads ||
                    bad.Where.Sector < 1 || bad.Where.Sector > f.Bpb.sectorsPerTrack)
                    fuzz::OracleFailed("a bad sector outside the geometry");
    } catch (const tools::ToolError& error) {
        if (error.Code() != tools::ExitInput && error.Code() != tools::ExitUsage)
            fuzz::OracleFailed("an archive ended with exit code " + std::to_string(error.Code()));
        if (ReaderFailed(error.what())) {
            ++jailFinds;
            Keep(data, size);
        }
    }
    return 0;
}
