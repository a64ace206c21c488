// The text restorer against the tool's reader: the same self-restoring file
// restored with /D into an image file, in this process, and read as kova
// extract reads it. Both accept it or both refuse it; when both accept, the
// image file holds the bytes the reader gave, and when the restorer refuses,
// it leaves no file behind.
//
// Input: a flag byte (bit 0: the header's stored checksum is the one the
// restorer computes over the data it writes, so that what it takes for an
// image restores), then an input of the records harness. The restorer is given the seeds' password
// at its prompt; a file whose password the reader refuses is not restored (the prompt would ask
// again for ever).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_main.h"
#include "dos/dos_state.h"
#include "encoding/byte_order.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/record_file.h"
#include "image/checksum.h"
#include "image/container.h"
#include "image/restore_state.h"
#include "image/stub_slot.h"
#include "platform/dos/machine.h"
#include "tools/output/tool_error.h"

namespace {

namespace fs = std::filesystem;

class TypedPassword final : public dos::Keyboard {
public:
    bool KeyWaiting() override { return true; }
    int ReadKey() override {
        static const std::string keys = std::string(fuzz::SeedPassword) + "\r";
        return next_ < keys.size() ? static_cast<unsigned char>(keys[next_++]) : -1;
    }
    bool ReadLine(std::string&) override { return false; }

private:
    std::size_t next_ = 0;
};

class NoScreen final : public dos::Screen {
public:
    void Write(int, const uint8_t*, std::size_t) override {}
};

class NoTones final : public dos::ToneOutput {
public:
    void Tone(uint32_t, uint32_t) override {}
};

class NoPorts final : public dos::ParallelPorts {
public:
    uint8_t Status(int) override { return 0x90; }
    std::unique_ptr<dos::PrinterStream> Open(int, const std::string&) override { return nullptr; }
};

struct Restored {
    int Code = 0;
    std::optional<std::vector<uint8_t>> Image;  // the /D file, when one was left
    std::vector<std::string> Left;              // any other file left in the folder
};

Restored RunTextRestorer(const std::vector<uint8_t>& file) {
    const fs::path program = fuzz::ScratchFolder() / "disk.exe";
    const fs::path output = fuzz::ScratchFolder() / "disk.img";
    {
        std::ofstream out(program, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }
    dos::Machine::Parts parts;
    parts.Keys = std::make_unique<TypedPassword>();
    parts.Display = std::make_unique<NoScreen>();
    parts.Tones = std::make_unique<NoTones>();
    parts.Ports = std::make_unique<NoPorts>();
    parts.OnBreak = [] { fuzz::OracleFailed("the text restorer stopped at a prompt"); };
    dos::Machine machine(std::move(parts));
    dos::InstallMachine(&machine);

    image::ResetRestoreState();
    dos::ResetDosState();
    image::ImageOffset = image::ImageOffsetFor(fuzz::SmallStub().size());
    image::PasswordBaseOffset = image::DefaultPasswordBaseOffset;
    std::string name = program.string();
    std::string option = "/D=" + output.string();
    char* argv[] = {name.data(), option.data(), nullptr};
    Restored restored;
    restored.Code = DosMain(2, argv);
    dos::InstallMachine(nullptr);

    for (const fs::directory_entry& entry : fs::directory_iterator(fuzz::ScratchFolder())) {
        if (entry.path() == program) continue;
        if (entry.path() != output) {
            restored.Left.push_back(entry.path().filename().string());
            continue;
        }
        std::ifstream in(output, std::ios::binary);
        restored.Image = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    fuzz::ClearScratchFolder();
    return restored;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool storeChecksum = data[0] & 1;
    std::vector<uint8_t> file = fuzz::FileAroundRecords(data + 1, size - 1, 6);
    const std::string password(fuzz::SeedPassword);
    const fuzz::ReadOutcome read = fuzz::ReadBytes(file, password, true);
    if (read.Code == tools::ExitPassword) return 0;

    const std::size_t checksumAt =
        image::ImageOffsetFor(fuzz::SmallStub().size()) + image::ImageHeaderSize - 6;
    if (storeChecksum) {
        RunTextRestorer(file);
        encoding::PutU16(file.data() + checksumAt, image::ComputedChecksum);
    }
    const uint16_t stored = encoding::GetU16(file.data() + checksumAt);
    // kova extract's verdict: the reader's, then the checksum's.
    const bool toolAccepts = read.Code == 0 && read.Report.ComputedChecksum == stored;

    const Restored restored = RunTextRestorer(file);
    const bool restorerAccepts = restored.Code == 0;
    if (!restored.Left.empty())
        fuzz::OracleFailed("the text restorer left " + restored.Left.front() + " behind");
    if (restorerAccepts != toolAccepts)
        fuzz::OracleFailed("the text restorer ended with " + std::to_string(restored.Code) +
                           "; kova extract " + (toolAccepts ? "accepts the file" : "refuses it") +
                           (read.Message.empty() ? "" : " (" + read.Message + ")"));
    if (!restorerAccepts) {
        if (restored.Image) fuzz::OracleFailed("a refused restore left an image file");
        return 0;
    }
    if (!restored.Image || *restored.Image != read.Image)
        fuzz::OracleFailed("the text restorer's image file differs from kova extract's bytes");
    return 0;
}
