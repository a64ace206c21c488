#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "image/stub_slot.h"
#include "tools/tool_error.h"

namespace fuzz {
namespace {

// The reader opens a path: the input goes into one memory file, reused.
std::string MemoryPath(const std::vector<uint8_t>& bytes) {
    static const int fd = memfd_create("kova-fuzz", MFD_CLOEXEC);
    if (fd < 0) OracleFailed("memfd_create failed");
    if (ftruncate(fd, 0) != 0) OracleFailed("ftruncate failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) OracleFailed("pwrite failed");
        done += static_cast<std::size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

bool SameTexts(const tools::ImageReport& a, const tools::ImageReport& b) {
    return a.Messages == b.Messages && a.Label == b.Label && a.Protected == b.Protected;
}

}  // namespace

std::vector<uint8_t> SmallStub() {
    std::vector<uint8_t> stub(4096, 0);
    image::SlotMarker(stub.data() + 64);
    for (int v = 0; v < 256; ++v) stub[64 + image::SlotIdentityTable + v] = static_cast<uint8_t>(v);
    return stub;
}

uint16_t OracleCrc(const uint8_t* data, std::size_t size) {
    uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0xA097 : crc << 1);
    }
    return crc;
}

ReadOutcome ReadBytes(const std::vector<uint8_t>& bytes, const std::optional<std::string>& password,
                      bool withSink) {
    ReadOutcome outcome;
    tools::ReadRequest request;
    request.Path = MemoryPath(bytes);
    request.Password = password;
    if (withSink)
        request.Sink = [&outcome](const uint8_t* track, std::size_t size) {
            outcome.Image.insert(outcome.Image.end(), track, track + size);
        };
    try {
        outcome.Report = tools::ReadSelfRestoringFile(request);
    } catch (const tools::ToolError& error) {
        outcome.Code = error.Code();
        outcome.Message = error.what();
    }
    return outcome;
}

void CheckInfoAndExtractAgree(const std::vector<uint8_t>& bytes,
                              const std::optional<std::string>& password) {
    const ReadOutcome info = ReadBytes(bytes, password, false);
    const ReadOutcome extract = ReadBytes(bytes, password, true);
    // Without its password, extract refuses a protected image that info reads.
    const bool refusedForPassword = !password && extract.Code == tools::ExitPassword;
    if (!refusedForPassword && (info.Code != extract.Code || info.Message != extract.Message))
        OracleFailed("info ended with " + std::to_string(info.Code) + " (" + info.Message +
                     "), extract with " + std::to_string(extract.Code) + " (" + extract.Message +
                     ")");
    if (info.Code != 0 || extract.Code != 0) return;

    const tools::ImageReport& r = extract.Report;
    if (!SameTexts(info.Report, r) || info.Report.Tracks != r.Tracks ||
        info.Report.ComputedChecksum != r.ComputedChecksum ||
        info.Report.ChecksumChecked != r.ChecksumChecked)
        OracleFailed("info and extract report different images");
    if (r.ComputedChecksum != OracleCrc(extract.Image.data(), extract.Image.size()))
        OracleFailed("the reader's checksum differs from the bytes it gave");
    const uint64_t geometryBytes = uint64_t{r.Fields.Cylinders} * r.Fields.Heads *
                                   r.Fields.SectorsPerTrack * r.Fields.BytesPerSector;
    if (extract.Image.size() != geometryBytes ||
        r.Tracks != uint32_t{r.Fields.Cylinders} * r.Fields.Heads)
        OracleFailed("the tracks given (" + std::to_string(extract.Image.size()) +
                     " bytes) are not the header's geometry (" + std::to_string(geometryBytes) +
                     ")");
}

void OracleFailed(const std::string& what) {
    std::fprintf(stderr, "kova fuzz oracle: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz
