#include "tools/selfrestoring/image_reader.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "encoding/byte_order.h"
#include "image/checksum.h"
#include "image/container.h"
#include "image/message_table.h"
#include "image/password.h"
#include "image/ports.h"
#include "image/record_parser.h"
#include "image/restore_state.h"
#include "image/result_codes.h"
#include "image/stub_slot.h"
#include "posix/read_all.h"
#include "posix/unique_fd.h"
#include "tools/output/memory_file.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/slot_marker.h"
#include "tools/selfrestoring/whole_stream.h"

namespace tools {
namespace {

// The file through the interface the core reads its image with.
class FileImageSource : public image::ImageSource {
public:
    explicit FileImageSource(int fd) : fd_(fd) {}

    uint16_t Read(void* buffer, uint16_t length, uint16_t& got) override {
        got = 0;
        const ssize_t n = posix::ReadSome(fd_, buffer, length);
        if (n < 0) return image::ReadFault;
        got = static_cast<uint16_t>(n);
        return 0;
    }

    uint16_t Seek(int32_t distance, uint16_t method, uint32_t& position) override {
        const int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
        const off_t at = lseek(fd_, distance, whence);
        if (at < 0) {
            position = static_cast<uint32_t>(lseek(fd_, 0, SEEK_CUR));
            return image::GeneralFailure;
        }
        position = static_cast<uint32_t>(at);
        return 0;
    }

private:
    int fd_;
};

// The parser's front end for a reader: no dialog and no drive; tracks go to
// the sink and through the checksum.
class ReaderFrontEnd : public image::ParserFrontEnd {
public:
    explicit ReaderFrontEnd(const ReadRequest& request) : request_(request) {}

    uint16_t StepTest() override { return 0; }
    uint16_t LabelRecordStart() override { return 0; }

    void LabelHandOver() override {
        const char* check = image::LabelRecord.Texts[3];
        image::PasswordRequired = check && check[0] != '\0';
    }

    uint16_t RestoreHandOver() override {
        if (image::PasswordRequired) {
            std::optional<std::string> password = request_.Password;
            if (!password && request_.Sink && request_.AskPassword) {
                try {
                    password = request_.AskPassword();
                } catch (const ToolError& error) {
                    return Stop(error.Code(), error.what());
                }
            }
            if (password) {
                if (!image::CheckPassword(password->c_str()))
                    return Stop(ExitPassword, "wrong password");
                checksumChecked_ = true;
            } else if (request_.Sink) {
                return Stop(ExitPassword,
                            "the image is password protected: give --password or "
                            "--password-file");
            } else {
                // Without the password the data pass as they are stored; their
                // checksum cannot be compared.
                image::ResetSubstitutionTable();
            }
        } else {
            image::BuildSubstitutionTable(nullptr);
            checksumChecked_ = true;
        }
        const uint32_t trackBytes = uint32_t{image::BytesPerSector} * image::SectorsPerTrack;
        expectedTracks_ = uint32_t{image::CylinderCount} * image::HeadCount;
        if (trackBytes == 0 || trackBytes > 65535 || expectedTracks_ == 0)
            return Stop(ExitDamaged, "the header's geometry is not usable (" +
                                         std::to_string(image::CylinderCount) + " cylinders, " +
                                         std::to_string(image::HeadCount) + " heads, " +
                                         std::to_string(image::SectorsPerTrack) + " sectors of " +
                                         std::to_string(image::BytesPerSector) + " bytes)");
        track_.assign(trackBytes, 0);
        image::TrackBuffer = track_.data();
        image::TrackBytes = static_cast<uint16_t>(trackBytes);
        image::ResetChecksum();
        image::ComputedChecksum = 0;
        return 0;
    }

    uint16_t FullTrack() override {
        if (++tracks_ > expectedTracks_)
            return Stop(ExitDamaged, "the sector data hold more than the " +
                                         std::to_string(expectedTracks_) +
                                         " tracks of the header's geometry");
        image::UpdateChecksum(image::TrackBuffer, image::TrackBytes);
        image::ComputedChecksum = image::RunningChecksum;
        if (!request_.Sink) return 0;
        // Tracks handed over where they lie in the inflated stream follow one
        // another there: they are passed on together, a few hundred KB at a
        // time, while the processor's cache still holds them.
        constexpr std::size_t LargestHeld = 256 * 1024;
        const bool inPlace = image::TrackBuffer != track_.data();
        if (inPlace && image::TrackBuffer == held_ + heldBytes_ && heldBytes_ < LargestHeld) {
            heldBytes_ += image::TrackBytes;
            return 0;
        }
        if (uint16_t answer = PassOnTracks()) return answer;
        if (inPlace) {
            held_ = image::TrackBuffer;
            heldBytes_ = image::TrackBytes;
            return 0;
        }
        return PassOn(image::TrackBuffer, image::TrackBytes);
    }

    // Passes on the tracks held in place; to be called before the stream
    // they lie in goes.
    uint16_t PassOnTracks() {
        const uint16_t answer = heldBytes_ != 0 ? PassOn(held_, heldBytes_) : 0;
        held_ = nullptr;
        heldBytes_ = 0;
        return answer;
    }

    void ReportReadFailure(uint16_t code) override {
        Stop(ExitInput, "cannot read " + request_.Path + " (code " + std::to_string(code) + ")");
    }

    bool Stopped() const { return stopped_.has_value(); }
    const ToolError& StopError() const { return *stopped_; }
    bool ChecksumChecked() const { return checksumChecked_; }
    uint32_t Tracks() const { return tracks_; }
    uint32_t ExpectedTracks() const { return expectedTracks_; }

private:
    uint16_t PassOn(const uint8_t* tracks, std::size_t size) {
        try {
            request_.Sink(tracks, size);
        } catch (const ToolError& error) {
            return Stop(error.Code(), error.what());
        }
        return 0;
    }

    uint16_t Stop(ExitCode code, const std::string& why) {
        if (!stopped_) stopped_ = ToolError(code, why);
        return image::StoppedByUser;
    }

    const ReadRequest& request_;
    std::optional<ToolError> stopped_;
    std::vector<uint8_t> track_;
    const uint8_t* held_ = nullptr;  // tracks in place, not yet passed on
    std::size_t heldBytes_ = 0;
    bool checksumChecked_ = false;
    uint32_t tracks_ = 0;
    uint32_t expectedTracks_ = 0;
};

// The file to read, opened; standard input for "-". The reader seeks, so
// standard input that is not a regular file is first read into memory.
class FileHandle {
public:
    explicit FileHandle(const std::string& path) {
        if (path != "-") {
            fd_.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
            return;
        }
        struct stat st {};
        if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
            fd_.Reset(dup(STDIN_FILENO));
            return;
        }
        const std::vector<uint8_t> bytes = ReadWholeFile(path, LargestSelfRestoringFileBytes,
                                                         "any self-restoring file kova knows");
        MemoryFile held("kova-input", bytes.data(), bytes.size());
        fd_.Reset(dup(held.Fd()));
        if (!fd_)
            throw ToolError(ExitInput, std::string("cannot hold standard input in memory: ") +
                                           std::strerror(errno));
    }
    int Fd() const { return fd_.Get(); }

private:
    posix::UniqueFd fd_;
};

// The text record the parser stopped inside, or null.
const char* TextRecordAtStop() {
    switch (image::ParseState) {
        case image::MessageTableHeader:
        case image::MessageTableTexts:
            return "the message table (record 128)";
        case image::LabelHeader:
        case image::LabelTexts:
            return "the label record (record 2)";
        default:
            return nullptr;
    }
}

// The records through the parser: inflated whole when the stream fits the
// geometry's bound, else (or when it does not decode) streamed from the
// file's position after the header, which gives the exact diagnosis.
uint16_t InflateRecords(int fd, uint64_t streamOffset, bool wholeStreamPresent,
                        ReaderFrontEnd& frontEnd) {
    // A stream the file cuts short is only streamed: a mapping would reach past the file's end.
    if (wholeStreamPresent) {
        const uint64_t sectorBytes = uint64_t{image::CylinderCount} * image::HeadCount *
                                     image::SectorsPerTrack * image::BytesPerSector;
        if (const auto records = InflateWholeStream(fd, streamOffset, image::StreamLength,
                                                    RecordStreamBound(sectorBytes))) {
            const uint16_t result = image::ParseRecordStream(records->Bytes.Data(), records->Size);
            frontEnd.PassOnTracks();
            return result;
        }
    }
    // Only the streaming path reads through the input buffer.
    std::vector<uint8_t> input(image::InputBufferSize);
    return image::InflateImage(input.data());
}

[[noreturn]] void Damaged(const std::string& path, const std::string& what) {
    throw ToolError(ExitDamaged, path + ": " + what);
}

}  // namespace

// The stub's pieces: the window restorer it carries, and the program's own size from its
// ELF header (the section headers come last in a linked program).
static void ScanRestorerParts(const uint8_t* stub, uint64_t size, ImageReport& report) {
    report.WindowProgram = image::FindWindowProgram(stub, size);
    Elf64_Ehdr header{};
    if (size < sizeof header) return;
    std::memcpy(&header, stub, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return;
    const uint64_t end = header.e_shoff + uint64_t{header.e_shnum} * header.e_shentsize;
    if (header.e_shoff <= size && end <= size) report.StubProgramBytes = end;
}

// The stub mapped rather than copied where the file allows it: with the window
// program in it, it is over a megabyte, which kova info looks through.
static void ReadRestorerParts(int fd, ImageReport& report) {
    const uint64_t size = std::min<uint64_t>(report.ImageOffset, report.FileSize);
    if (size == 0) return;
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
        ScanRestorerParts(static_cast<const uint8_t*>(mapped), size, report);
        munmap(mapped, size);
        return;
    }
    std::vector<uint8_t> stub(size);
    if (posix::PreadAll(fd, stub.data(), stub.size(), 0).bytes != stub.size()) return;
    ScanRestorerParts(stub.data(), size, report);
}

bool HoldsSlotMarker(const std::string& path) {
    FileHandle file(path);
    struct stat st {};
    if (file.Fd() < 0 || fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return FindSlotMarker(file.Fd(), static_cast<uint64_t>(st.st_size)).has_value();
}

// The name the messages give the file.
static std::string NameOf(const ReadRequest& request) {
    if (!request.Name.empty()) return request.Name;
    return request.Path == "-" ? "standard input" : request.Path;
}

static void CheckOpened(const FileHandle& file, const std::string& path, ImageReport& report) {
    if (file.Fd() < 0)
        throw ToolError(ExitInput, "cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode))
        throw ToolError(ExitInput, path + " is not a regular file");
    report.FileSize = static_cast<uint64_t>(st.st_size);
    report.Reached = ReadStage::Opened;
}

// The stub's slot: where the image starts and the password's base offset;
// then whether the file holds the image header at all.
static void ReadSlot(int fd, const std::string& path, const ReadRequest& request,
                     ImageReport& report) {
    const auto slot = FindSlotMarker(fd, report.FileSize);
    if (!slot)
        throw ToolError(ExitInput, path + " is not a kova self-restoring file (no slot marker)");
    report.SlotOffset = static_cast<uint32_t>(*slot);
    uint8_t fields[8] = {};
    if (posix::PreadAll(fd, fields, sizeof fields, *slot + image::SlotImageOffsetField).bytes !=
        sizeof fields)
        Damaged(path, "the file ends inside the stub's slot");
    report.ImageOffset = encoding::GetU32(fields);
    report.BaseOffset = encoding::GetU32(fields + 4);
    report.Reached = ReadStage::Slot;
    if (report.ImageOffset < report.SlotOffset + image::SlotSize)
        Damaged(path, "the image offset in the stub's slot (" + std::to_string(report.ImageOffset) +
                          ") lies inside the stub");
    if (request.RestorerParts) ReadRestorerParts(fd, report);
    if (report.ImageOffset + image::ImageHeaderSize > report.FileSize) {
        const uint64_t present =
            report.FileSize > report.ImageOffset ? report.FileSize - report.ImageOffset : 0;
        Damaged(path, "the file ends inside the image header (it holds " + std::to_string(present) +
                          " of the header's 42 bytes at offset " +
                          std::to_string(report.ImageOffset) + ")");
    }
}

// The image header through the core, which reads the file through `source`
// and reports to `frontEnd` from here on.
static void ReadHeader(FileImageSource& source, ReaderFrontEnd& frontEnd, const std::string& path,
                       ImageReport& report) {
    image::ImageOffset = report.ImageOffset;
    image::PasswordBaseOffset = report.BaseOffset;
    image::ImageFile = &source;
    image::FrontEnd = &frontEnd;
    const image::HeaderResult header = image::ReadImageHeader();
    if (header == image::HeaderResult::WrongPosition)
        Damaged(path, "the image offset cannot be reached");
    if (header == image::HeaderResult::ReadFailed)
        throw ToolError(ExitInput, "cannot read the image header of " + path);
    report.Fields = image::ReadDeviceParams(image::TargetParams);
    report.ImageBytes = image::ImageBytes;
    report.StoredChecksum = image::StoredChecksum;
    report.StreamLength = image::StreamLength;
    report.Reached = ReadStage::Header;
}

// Whether the file holds the whole compressed stream, and the trailer after
// it when one follows. A stream the file cuts short is a problem noted in
// `problems` when given, else thrown.
static bool ReadStreamEnd(int fd, const std::string& path, ImageReport& report,
                          std::vector<ToolError>* problems) {
    const uint64_t streamEnd =
        uint64_t{report.ImageOffset} + image::ImageHeaderSize + report.StreamLength;
    const bool wholeStreamPresent = streamEnd <= report.FileSize;
    if (!wholeStreamPresent) {
        const ToolError cut(
            ExitDamaged,
            path + ": the file ends inside the compressed stream (it holds " +
                std::to_string(report.FileSize - report.ImageOffset - image::ImageHeaderSize) +
                " of the stream's " + std::to_string(report.StreamLength) + " bytes)");
        if (!problems) throw cut;
        problems->push_back(cut);
    }
    report.BytesAfterStream = wholeStreamPresent ? report.FileSize - streamEnd : 0;
    if (wholeStreamPresent && report.BytesAfterStream == image::TrailerSize) {
        uint8_t trailer[image::TrailerSize];
        if (posix::PreadAll(fd, trailer, sizeof trailer, streamEnd).bytes == sizeof trailer)
            report.TrailerFields = UnpackTrailer(trailer);
    }
    report.Reached = ReadStage::Stream;
    return wholeStreamPresent;
}

// What the parser left: the texts of the completed records, the protection,
// the checksum and the tracks; the core lets go of the reader's objects.
static void CollectRecords(const ReaderFrontEnd& frontEnd, ImageReport& report) {
    // A text record the parser stopped inside has pointers still unset: only
    // completed tables are copied.
    if (image::MessageRecord.Complete)
        for (uint32_t i = 0; i < image::MessageRecord.Count; ++i)
            report.Messages.emplace_back(image::MessageRecord.Texts[i]);
    if (image::LabelRecord.Complete)
        for (uint32_t i = 0; i < 3 && i < image::LabelRecord.Count; ++i)
            report.Label.emplace_back(image::LabelRecord.Texts[i]);
    report.Protected = image::PasswordRequired != 0;
    report.ChecksumChecked = frontEnd.ChecksumChecked();
    report.ComputedChecksum = image::ComputedChecksum;
    report.Tracks = frontEnd.Tracks();
    image::ImageFile = nullptr;
    image::FrontEnd = nullptr;
    image::TrackBuffer = nullptr;
}

// Throws what the parser's result says is wrong with the file. Returns false
// when the stream ends early just where the file's end, noted already, cuts it.
static bool JudgeParse(uint16_t result, bool wholeStreamPresent, const ReaderFrontEnd& frontEnd,
                       const std::string& path) {
    if (frontEnd.Stopped()) {
        const ToolError& error = frontEnd.StopError();
        throw ToolError(error.Code(), path + ": " + error.what());
    }
    const char* record = TextRecordAtStop();
    switch (result) {
        case 0:
            return true;
        case image::StreamTruncated:
            if (!wholeStreamPresent && !record) return false;
            if (record)
                Damaged(path, "the compressed stream ends before its final block, inside " +
                                  std::string(record));
            Damaged(path, "the compressed stream ends before its final block");
        case image::NotEnoughMemory:
            throw ToolError(ExitInput, "not enough memory to inflate " + path);
        case image::BadImage:
            if (record)
                Damaged(path, std::string(record) +
                                  " is damaged: the stream ends inside it, its "
                                  "header is cut, or its count and texts do not agree");
            if (image::FlushResult == image::BadImage)
                Damaged(path,
                        "the record stream is malformed (an unknown record type, records "
                        "missing or out of order, a record header across a 32,768-byte "
                        "boundary, or too few texts)");
            if (image::ParseState == image::SectorData && image::TrackFill != 0)
                Damaged(path,
                        "the compressed stream is damaged, or its sector data end inside a "
                        "track");
            if (image::ParseState != image::SectorData)
                Damaged(path,
                        "the compressed stream is damaged, or it ends before the sector data");
            Damaged(path, "the compressed stream is damaged (it cannot be decoded)");
        default:
            Damaged(path, "reading the image stopped with code " + std::to_string(result));
    }
}

// Fills `report` as far as it gets; throws ToolError where it stops. With
// `problems`, a file that ends inside its stream is noted there and read on, for the
// texts before its end.
static void ReadInto(const ReadRequest& request, ImageReport& report,
                     std::vector<ToolError>* problems = nullptr) {
    const std::string path = NameOf(request);
    FileHandle file(request.Path);
    CheckOpened(file, path, report);
    ReadSlot(file.Fd(), path, request, report);

    image::ResetRestoreState();
    FileImageSource source(file.Fd());
    ReaderFrontEnd frontEnd(request);
    ReadHeader(source, frontEnd, path, report);
    const bool wholeStreamPresent = ReadStreamEnd(file.Fd(), path, report, problems);

    image::ComputedChecksum = 0;
    const uint16_t result = InflateRecords(file.Fd(), report.ImageOffset + image::ImageHeaderSize,
                                           wholeStreamPresent, frontEnd);
    CollectRecords(frontEnd, report);
    if (!JudgeParse(result, wholeStreamPresent, frontEnd, path)) return;
    if (report.Tracks != frontEnd.ExpectedTracks())
        Damaged(path, "the sector data hold " + std::to_string(report.Tracks) +
                          " tracks; the header's geometry has " +
                          std::to_string(frontEnd.ExpectedTracks()));
    if (!wholeStreamPresent) return;  // the problem is noted already
    report.Reached = ReadStage::Whole;
}

ImageReport ReadSelfRestoringFile(const ReadRequest& request) {
    ImageReport report;
    ReadInto(request, report);
    return report;
}

InspectedFile InspectSelfRestoringFile(const ReadRequest& request) {
    InspectedFile inspected;
    try {
        ReadInto(request, inspected.Report, &inspected.Problems);
    } catch (const ToolError& error) {
        inspected.Problems.push_back(error);
    }
    return inspected;
}

}  // namespace tools
