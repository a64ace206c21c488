// What the harnesses share: a small stub with a real slot, self-restoring
// files in memory, the tool's reader run as info and as extract, and an
// oracle CRC written apart from the image core's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/selfrestoring/image_reader.h"

namespace fuzz {

// The password the protected seeds are built with.
inline constexpr const char* SeedPassword = "FUZZ";

// The bytes in one anonymous memory file, reused from call to call, for the
// readers that take a path or a descriptor: its descriptor, or its path.
int MemoryFile(const std::vector<uint8_t>& bytes);
std::string MemoryPath(const std::vector<uint8_t>& bytes);

// A folder of this process for the files a harness hands to a program by
// name, in $KOVA_FUZZ_SCRATCH or else in memory where the system has a
// memory file system; it is removed when the process ends.
const std::filesystem::path& ScratchFolder();

// Empties the scratch folder.
void ClearScratchFolder();

// What a command printed: its exit code (a ToolError's when it threw, with
// the message in Error) and what it wrote on standard output and error.
struct CapturedRun {
    int Code = 0;
    std::string Error;
    std::string Out;
    std::string Err;
};
CapturedRun RunCaptured(const std::function<int()>& command);

// A stub of 4,096 bytes: zeros and one slot (its identity table holds every
// byte value, so a password's derivation can finish in it).
std::vector<uint8_t> SmallStub();

// CRC-16/TELEDISK bit by bit (polynomial 0xA097, initial 0, MSB first).
uint16_t OracleCrc(const uint8_t* data, std::size_t size);

// One run of the tool's reader over `bytes`: what it reported or the exit code
// and message it stopped with.
struct ReadOutcome {
    int Code = 0;  // 0, or the ToolError's exit code
    std::string Message;
    tools::ImageReport Report;
    std::vector<uint8_t> Image;  // the tracks the sink saw
};
// `restorerParts`: look through the stub for its pieces, as kova info does.
ReadOutcome ReadBytes(const std::vector<uint8_t>& bytes, const std::optional<std::string>& password,
                      bool withSink, bool restorerParts = false);

// Runs the reader as kova info and as kova extract do and aborts when they
// disagree, or when a read that succeeds gives bytes whose CRC is not the
// checksum the reader computed (which kova extract compares with the stored
// one) or whose size is not the header's geometry.
void CheckInfoAndExtractAgree(const std::vector<uint8_t>& bytes,
                              const std::optional<std::string>& password);

// Aborts with a message: a harness's oracle failed.
[[noreturn]] void OracleFailed(const std::string& what);

}  // namespace fuzz
