// Writes the seed corpora of the harnesses from what the project's own
// builder makes: self-restoring files (small stub, several geometries, open
// and protected), their record streams, passwords with their check texts
// over the real stub, and the default message set's format entries.
//
// Usage: kova-fuzz-seeds DIR REAL-STUB
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/record_file.h"
#include "image/message_table.h"
#include "image/password.h"
#include "image/record_parser.h"
#include "tools/commands.h"
#include "tools/default_messages.h"
#include "tools/record_stream.h"
#include "tools/stub_file.h"
#include "tools/tool_error.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
    Write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Bytes that compress like a real diskette: runs of text, zeros and noise.
std::vector<uint8_t> DiskBytes(std::size_t size, uint32_t seed) {
    static const char words[] = "IO      SYS MSDOS   SYS COMMAND COM diskette ";
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 7;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        const unsigned kind = (i / 512 + seed) % 3;
        bytes[i] = kind == 0   ? 0
                   : kind == 1 ? static_cast<uint8_t>(words[i % (sizeof words - 1)])
                               : static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

struct FileSeed {
    const char* Name;
    const char* Geometry;
    bool Protected;
    bool Texts;
};

void FileSeeds(const fs::path& dir, const fs::path& work) {
    const FileSeed seeds[] = {
        {"one-sector", "1x1x1x512", false, false},
        {"one-sector-protected", "1x1x1x512", true, false},
        {"small-sectors", "1x1x4x128", false, true},
        {"two-heads", "1x2x4x512", false, true},
        {"two-heads-protected", "1x2x4x512", true, true},
        {"big-sectors", "2x2x2x4096", false, false},
        {"four-tracks-protected", "2x2x9x512", true, true},
        {"160K", "40x1x8x512", false, true},
    };
    Write(work / "stub", fuzz::SmallStub());
    WriteText(work / "label.txt", "SEED DISK\nline two \x1B[2J\n");
    WriteText(work / "message.txt", "Read me.\n");
    WriteText(work / "refs.txt", "REF 1\tREF 2\n");
    uint32_t seed = 1;
    for (const FileSeed& s : seeds) {
        unsigned c = 0, h = 0, n = 0, b = 0;
        std::sscanf(s.Geometry, "%ux%ux%ux%u", &c, &h, &n, &b);
        Write(work / "disk.img", DiskBytes(std::size_t{c} * h * n * b, seed++));
        std::vector<std::string> args = {"-q",
                                         "-o",
                                         (dir / (std::string(s.Name) + ".exe")).string(),
                                         (work / "disk.img").string(),
                                         "--stub",
                                         (work / "stub").string(),
                                         "--geometry",
                                         s.Geometry};
        if (s.Protected) args.insert(args.end(), {"--password", fuzz::SeedPassword});
        if (s.Texts)
            args.insert(args.end(), {"--label", (work / "label.txt").string(), "--message",
                                     (work / "message.txt").string(), "--references",
                                     (work / "refs.txt").string()});
        tools::RunBuild(args);
    }
}

void RecordSeeds(const fs::path& dir) {
    const std::vector<std::string> messages = tools::DefaultMessages();
    const std::vector<std::vector<std::string>> labels = {
        {"", "", "", ""}, {"LABEL\r\nTWO", "MESSAGE", "REFERENCES", ""}};
    for (std::size_t g = 0; g < fuzz::GeometryCount; ++g)
        for (std::size_t l = 0; l < labels.size(); ++l) {
            tools::RecordStreamWriter records;
            records.TextRecord(image::MessageTableRecord, messages, "messages");
            records.TextRecord(image::LabelRecordType, labels[l], "label");
            const std::vector<uint8_t> disk =
                DiskBytes(fuzz::GeometryBytes(g), static_cast<uint32_t>(g));
            records.SectorData(disk.data(), disk.size(), nullptr);
            std::vector<uint8_t> input = {fuzz::RecordsControl(g, l ? 12 : 6)};
            input.insert(input.end(), records.Bytes().begin(), records.Bytes().end());
            Write(dir / ("records-" + std::to_string(g) + "-" + std::to_string(l)), input);
        }
}

void PasswordSeeds(const fs::path& dir, const fs::path& realStub) {
    const tools::PreparedStub stub = tools::PrepareStub(realStub.string());
    for (const std::string password : {"FUZZ", "A", "TR4CK", "twelve-chars", "\x81\x94\xE1"}) {
        std::string upper = password;
        image::UpperCasePassword(upper.data());
        std::vector<uint8_t> input = {static_cast<uint8_t>(password.size()), 0x00};
        input.insert(input.end(), password.begin(), password.end());
        uint8_t table[256];
        const uint32_t start = image::DerivationStart(upper.c_str(), stub.BaseOffset);
        const auto byteAt = [&](uint32_t offset) -> uint8_t {
            return offset < stub.ImageOffset ? stub.Prefix[offset] : 0;
        };
        if (image::DeriveSubstitutionTable(start, stub.ImageOffset, byteAt, table)) {
            uint8_t check[image::MaxPasswordLength + 1];
            const std::size_t length = image::MakeCheckText(upper.c_str(), table, check);
            input.insert(input.end(), check, check + length);
        }
        Write(dir / ("password-" + std::to_string(password.size())), input);
    }
}

void FormatSeeds(const fs::path& dir) {
    const std::vector<std::string> messages = tools::DefaultMessages();
    const std::string kinds[] = {"", "s", "ss", "sss", "sXX", "u", "X", "su"};
    for (uint16_t i = 0; i < messages.size(); ++i) {
        const char* expected = image::ExpectedConversions(i);
        if (!expected) continue;
        for (uint8_t k = 0; k < 8; ++k)
            if (kinds[k] == expected) {
                std::vector<uint8_t> input = {k};
                input.insert(input.end(), messages[i].begin(), messages[i].end());
                Write(dir / ("entry-" + std::to_string(i)), input);
            }
    }
    const std::pair<uint8_t, std::string> extra[] = {{1, "%-255.255s|"}, {4, "%s %04X %04X"},
                                                     {5, "%lu bytes"},   {1, "%256s"},
                                                     {1, "%n%s"},        {2, "%*s %s"}};
    int n = 0;
    for (const auto& [k, text] : extra) {
        std::vector<uint8_t> input = {k};
        input.insert(input.end(), text.begin(), text.end());
        Write(dir / ("extra-" + std::to_string(n++)), input);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kova-fuzz-seeds DIR REAL-STUB\n");
        return 1;
    }
    const fs::path root = argv[1];
    try {
        for (const char* name : {"file", "records", "password", "format", "work"})
            fs::create_directories(root / name);
        FileSeeds(root / "file", root / "work");
        RecordSeeds(root / "records");
        PasswordSeeds(root / "password", argv[2]);
        FormatSeeds(root / "format");
        fs::remove_all(root / "work");
    } catch (const tools::ToolError& error) {
        std::fprintf(stderr, "kova-fuzz-seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
