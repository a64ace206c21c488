// Reads a self-restoring file through the restorers' own core path (header,
// inflate driver, record parser, password check and substitution table)
// without running it, with the image checksum over every track: kova info and
// kova extract share it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/device_params.h"
#include "image/window_program.h"
#include "tools/images/geometry.h"
#include "tools/output/file_io.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/trailer.h"

namespace tools {

// A self-restoring file is its stub and a stream that stores the largest
// image in a little more than its own size.
inline constexpr uint64_t LargestSelfRestoringFileBytes =
    LargestStubBytes + LargestImageBytes + LargestImageBytes / 8 + 4096;

// Receives the restored tracks in writing order, one or several at a time.
using TrackSink = std::function<void(const uint8_t* track, std::size_t size)>;

struct ReadRequest {
    std::string Path;                     // "-": standard input
    std::string Name;                     // how messages name the file; "" for Path
    std::optional<std::string> Password;  // prepared: code page 850, upper case
    // Asked for the password when the image needs one for the sink and Password is
    // empty; returns it prepared, or nullopt when it cannot ask. May be empty.
    std::function<std::optional<std::string>()> AskPassword;
    TrackSink Sink;              // may be empty
    bool RestorerParts = false;  // look through the stub for its pieces (info)
};

// How far reading a file got: what of the report below holds what the file says.
enum class ReadStage {
    Nothing,  // the file could not be opened
    Opened,   // the file size alone
    Slot,     // the stub's slot: offsets, restorer part
    Header,   // the image header: geometry, device parameters, sizes, stored checksum, trailer
    Stream,   // the stream was gone through, not to its end: the texts and tracks it gave
    Whole,    // everything, the computed checksum too
};

struct ImageReport {
    ReadStage Reached = ReadStage::Nothing;
    uint64_t FileSize = 0;
    uint32_t SlotOffset = 0;
    uint32_t ImageOffset = 0;
    uint32_t BaseOffset = 0;
    // The restorer part before the image, when asked for: the stub program (its ELF size; 0
    // when it cannot be told) and the packed window restorer inside it, when it carries one.
    uint64_t StubProgramBytes = 0;
    std::optional<image::WindowProgramPart> WindowProgram;
    image::DeviceParamsFields Fields;
    uint32_t ImageBytes = 0;
    uint16_t StoredChecksum = 0;
    uint32_t StreamLength = 0;
    std::optional<Trailer> TrailerFields;
    uint64_t BytesAfterStream = 0;  // 42 when a trailer follows the stream

    std::vector<std::string> Messages;  // code page 850
    std::vector<std::string> Label;     // texts 0 to 2, code page 850
    bool Protected = false;
    bool ChecksumChecked = false;  // false for a protected image read without its password
    uint16_t ComputedChecksum = 0;
    uint32_t Tracks = 0;
};

// Whether `path` is a regular file holding a stub's slot marker, that is a
// self-restoring file (perhaps a damaged one) rather than a diskette image.
bool HoldsSlotMarker(const std::string& path);

// Throws ToolError: ExitInput when the file cannot be read, ExitDamaged for a
// malformed file, a damaged stream or a checksum that differs, ExitPassword for
// a wrong password or a protected image given a sink without a password. The
// sink sees every track before the checksum is compared, so a caller that
// writes tracks must discard them on a throw.
ImageReport ReadSelfRestoringFile(const ReadRequest& request);

// kova info's reading: the report as far as the file could be read, and what
// is wrong with it, first the problem that decides the exit code. A file that
// ends inside its stream is read on to its end, for the texts there.
struct InspectedFile {
    ImageReport Report;
    std::vector<ToolError> Problems;
};
InspectedFile InspectSelfRestoringFile(const ReadRequest& request);

}  // namespace tools
