/*
 * Hands byte vectors to code that wants a path, captures what a command prints, and compares two
 * runs of the tool's reader with a checksum computed here. The memory files live in function
 * statics that are made on first use and rewritten by later calls, so contents last until the next
 * call and the helpers cannot be used from two threads at once. ReadBytes goes through MemoryPath
 * to the reader, and CheckInfoAndExtractAgree calls it without and then with a sink. A
 * disagreement, like a failed setup step, ends in OracleFailed, which aborts the process.
 */
#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "image/stub_slot.h"
#include "tools/output/tool_error.h"

namespace fuzz {
namespace {

// The reader asks for huge pages for its inflated stream, which saves page
// faults in a process that reads one file; here, thousands of reads a second
// would each clear two megabytes.
const bool SmallPagesOnly = [] { return prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0; }();

// The name is just a label visible under /proc and need not be unique. MFD_CLOEXEC keeps the
// descriptor out of programs started by exec.
int EmptyMemoryFile(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) OracleFailed("memfd_create failed");
    return fd;
}

// Truncating first keeps the tail of a longer earlier input out of a shorter new one. With size 0
// the loop is not entered, so data may then be null.
void Rewrite(int fd, const uint8_t* data, std::size_t size) {
    // The offset too: standard output writes through it.
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) OracleFailed("ftruncate failed");
    std::size_t done = 0;
    // pwrite may store less than it was asked to, so the loop goes on from done. A result of 0
    // counts as failure, since it would otherwise repeat forever.
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) OracleFailed("pwrite failed");
        done += static_cast<std::size_t>(n);
    }
}

// Reads with pread at its own position, which leaves the descriptor's offset alone; a read of 0
// bytes marks the end.
std::string Contents(int fd) {
    std::string text;
    char block[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, block, sizeof block, at);
        if (n < 0) OracleFailed("pread failed");
        if (n == 0) return text;
        text.append(block, static_cast<std::size_t>(n));
        at += n;
    }
}

// Points standard output or error at a memory file while a command runs.
class Redirect {
public:
    // The file is emptied before dup2 puts it in place of the target. Both descriptors then share
    // one offset, which Rewrite has set to 0, so output starts at the beginning.
    Redirect(int target, int file) : target_(target), saved_(dup(target)) {
        Rewrite(file, nullptr, 0);
        if (saved_ < 0 || dup2(file, target) < 0) OracleFailed("dup2 failed");
    }
    // Runs on an exception as well, so a command that throws still gives the process its own
    // output back.
    ~Redirect() {
        dup2(saved_, target_);
        close(saved_);
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    int target_;
    int saved_;
};

bool SameTexts(const tools::ImageReport& a, const tools::ImageReport& b) {
    return a.Messages == b.Messages && a.Label == b.Label && a.Protected == b.Protected;
}

}  // namespace

// A later call replaces the contents behind a descriptor or path handed out earlier; finish with
// one input before passing the next.
int MemoryFile(const std::vector<uint8_t>& bytes) {
    static const int fd = EmptyMemoryFile("kova-fuzz");
    Rewrite(fd, bytes.data(), bytes.size());
    return fd;
}

std::string MemoryPath(const std::vector<uint8_t>& bytes) {
    return "/proc/self/fd/" + std::to_string(MemoryFile(bytes));
}

const std::filesystem::path& ScratchFolder() {
    namespace fs = std::filesystem;
    static const fs::path folder = [] {
        // scripts/fuzz.sh gives a folder of its own, which it removes with what
        // fuzzing processes it stopped have left.
        const char* given = std::getenv("KOVA_FUZZ_SCRATCH");
        // A variable that is set but empty counts as not given.
        const fs::path base = given && *given                ? fs::path(given)
                              : fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                             : fs::temp_directory_path();
        std::string pattern = (base / "kova-fuzz-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in pattern, which is why the buffer
        // itself becomes the path.
        if (!mkdtemp(pattern.data())) OracleFailed("mkdtemp failed");
        return fs::path(pattern);
    }();
    // Registered after the name is made, so that it runs before the name goes.
    static const bool removedAtExit = std::atexit([] {
                                          // The overload with an error code does not report a
                                          // failed removal by throwing; an exception leaving an
                                          // exit handler would terminate the process.
                                          std::error_code ignored;
                                          fs::remove_all(folder, ignored);
                                      }) == 0;
    (void)removedAtExit;
    return folder;
}

// The folder itself stays, because ScratchFolder creates it once and keeps returning the same
// path.
void ClearScratchFolder() {
    for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder()))
        std::filesystem::remove_all(entry.path());
}

CapturedRun RunCaptured(const std::function<int()>& command) {
    static const int out = EmptyMemoryFile("kova-fuzz-out");
    static const int err = EmptyMemoryFile("kova-fuzz-err");
    CapturedRun run;
    // Text still buffered from before would otherwise be flushed into the memory files and counted
    // as the command's output.
    std::fflush(stdout);
    std::fflush(stderr);
    {
        const Redirect toOut(STDOUT_FILENO, out);
        const Redirect toErr(STDERR_FILENO, err);
        try {
            run.Code = command();
        } catch (const tools::ToolError& error) {
            run.Code = error.Code();
            run.Error = error.what();
        }
        // Must happen inside this block, while the descriptors still point at the memory files;
        // after it, buffered text would go to the real output.
        std::fflush(stdout);
        std::fflush(stderr);
    }
    run.Out = Contents(out);
    run.Err = Contents(err);
    return run;
}

std::vector<uint8_t> SmallStub() {
    std::vector<uint8_t> stub(4096, 0);
    image::SlotMarker(stub.data() + 64);
    // The slot begins at offset 64, so entry v of its table lies at 64 + SlotIdentityTable + v.
    for (int v = 0; v < 256; ++v) stub[64 + image::SlotIdentityTable + v] = static_cast<uint8_t>(v);
    return stub;
}

// For the single byte 0x01, crc starts as 0x0100, seven shifts make it 0x8000, and the eighth
// finds the top bit set and gives 0xA097. Empty input gives 0.
uint16_t OracleCrc(const uint8_t* data, std::size_t size) {
    uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0xA097 : crc << 1);
    }
    return crc;
}

// When the reader throws a ToolError, Report keeps its defaults while Image keeps the tracks the
// sink had already received. Other exceptions pass through to the caller.
ReadOutcome ReadBytes(const std::vector<uint8_t>& bytes, const std::optional<std::string>& password,
                      bool withSink, bool restorerParts) {
    ReadOutcome outcome;
    tools::ReadRequest request;
    request.Path = MemoryPath(bytes);
    request.RestorerParts = restorerParts;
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
    // Reports are compared for two successful reads; a failed one has nothing but defaults in its
    // Report.
    if (info.Code != 0 || extract.Code != 0) return;

    const tools::ImageReport& r = extract.Report;
    if (!SameTexts(info.Report, r) || info.Report.Tracks != r.Tracks ||
        info.Report.ComputedChecksum != r.ComputedChecksum ||
        info.Report.ChecksumChecked != r.ChecksumChecked)
        OracleFailed("info and extract report different images");
    if (r.ComputedChecksum != OracleCrc(extract.Image.data(), extract.Image.size()))
        OracleFailed("the reader's checksum differs from the bytes it gave");
    // The first factor is widened so that the product is formed in 64 bits. For 40 cylinders, 1
    // head, 8 sectors and 512 bytes it is 163,840, with 40 tracks.
    const uint64_t geometryBytes = uint64_t{r.Fields.Cylinders} * r.Fields.Bpb.heads *
                                   r.Fields.Bpb.sectorsPerTrack * r.Fields.Bpb.bytesPerSector;
    if (extract.Image.size() != geometryBytes ||
        r.Tracks != uint32_t{r.Fields.Cylinders} * r.Fields.Bpb.heads)
        OracleFailed("the tracks given (" + std::to_string(extract.Image.size()) +
                     " bytes) are not the header's geometry (" + std::to_string(geometryBytes) +
                     ")");
}

void OracleFailed(const std::string& what) {
    std::fprintf(stderr, "kova fuzz oracle: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz
