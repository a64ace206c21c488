// Writes the seed corpora of the harnesses from what the project's own
// builder makes: self-restoring files (small stub, several geometries, open
// and protected), their record streams (some longer than a 32,768-byte
// chunk, with a record header at a chunk's end), passwords with their check
// texts over the real stub, the default message set's format entries, the
// real stub whole and cut down to its ELF structure, and the builder's text
// inputs.
//
// Usage: kova-fuzz-seeds DIR REAL-STUB
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/record_file.h"
#include "image/container.h"
#include "image/message_table.h"
#include "image/password.h"
#include "image/record_parser.h"
#include "image/stub_slot.h"
#include "image/window_program.h"
#include "tools/commands/commands.h"
#include "tools/output/file_io.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/default_messages.h"
#include "tools/selfrestoring/messages_file.h"
#include "tools/selfrestoring/record_stream.h"
#include "tools/selfrestoring/stub_file.h"
#include "tools/selfrestoring/trailer.h"

namespace {

namespace fs = std::filesystem;

// An existing file is replaced, which lets FileSeeds reuse one disk.img for all its builds.
void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The bytes go out unchanged, line ends included, because Write opens the file in binary mode.
void WriteText(const fs::path& path, const std::string& text) {
    Write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Bytes that compress like a real diskette: runs of text, zeros and noise.
std::vector<uint8_t> DiskBytes(std::size_t size, uint32_t seed) {
    // The content changes every 512 bytes in a cycle of three that seed shifts: with seed 1 the
    // first block is text, the second noise, the third zeros. Nothing random enters, so equal
    // arguments give equal bytes from run to run.
    static const char words[] = "IO      SYS MSDOS   SYS COMMAND COM diskette ";
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 7;
    for (std::size_t i = 0; i < size; ++i) {
        // Advances for every byte, also in text and zero blocks, and wraps modulo 2^32. The noise
        // takes the top byte because the low bits of such a generator repeat after short periods.
        x = x * 1664525u + 1013904223u;
        const unsigned kind = (i / 512 + seed) % 3;
        bytes[i] = kind == 0   ? 0
                   : kind == 1 ? static_cast<uint8_t>(words[i % (sizeof words - 1)])
                               : static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

// Geometry holds four numbers joined by x whose product is the disk's size. FileSeeds parses the
// text for that size and also passes it unchanged to --geometry, so the image and the option
// agree.
struct FileSeed {
    const char* Name;
    const char* Geometry;
    bool Protected;
    bool Texts;
};

// Builds each seed through the tool's own build command. The stub and the three text files are
// shared by the builds and have to be in work before the loop starts; disk.img is written anew for
// each seed. A ToolError from a build ends the whole run in main.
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
    // ESC [2J is the terminal sequence that clears the screen, so this label brings a control byte
    // into the seeds that carry texts.
    WriteText(work / "label.txt", "SEED DISK\nline two \x1B[2J\n");
    WriteText(work / "message.txt", "Read me.\n");
    WriteText(work / "refs.txt", "REF 1\tREF 2\n");
    uint32_t seed = 1;
    for (const FileSeed& s : seeds) {
        unsigned c = 0, h = 0, n = 0, b = 0;
        std::sscanf(s.Geometry, "%ux%ux%ux%u", &c, &h, &n, &b);
        // Widening c first makes the product a size_t. The seed grows with each entry, so even
        // equal geometries differ: one-sector gets seed 1 and is all text, one-sector-protected
        // gets seed 2 and is all noise.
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

// A records harness input: the control byte and the records.
using RecordsInput = std::pair<std::string, std::vector<uint8_t>>;

std::vector<uint8_t> WithControl(std::size_t geometry, int level,
                                 const std::vector<uint8_t>& records) {
    // The geometry index and the level share this one leading byte. The index has to be the one
    // the records were made for.
    std::vector<uint8_t> input = {fuzz::RecordsControl(geometry, level)};
    input.insert(input.end(), records.begin(), records.end());
    return input;
}

// A message table that ends `before` bytes ahead of the first 32,768-byte
// chunk's end: the label record's header then lies at the chunk boundary
// (the writer pads a header that would cross it).
std::vector<uint8_t> RecordsAtChunkEnd(std::size_t before) {
    // Finds the length of a filler message that brings the table to its wanted end. The table
    // takes its record header plus, for each message, the text and one more byte.
    std::vector<std::string> messages = tools::DefaultMessages();
    std::size_t tableBytes = image::RecordHeaderSize;
    for (const std::string& m : messages) tableBytes += m.size() + 1;
    // The final 1 is the filler's own extra byte. With a chunk of 32,768, before = 8 and, say,
    // tableBytes = 3,000, the filler has 29,759 characters and the table ends at 32,760. The
    // subtraction is unsigned, so the default messages must leave room for before + 1 bytes.
    messages.push_back(std::string(image::ChunkSize - before - tableBytes - 1, 'x'));
    tools::RecordStreamWriter records;
    // The table has to be the first record, since its size is reckoned from the start of the
    // stream.
    records.TextRecord(image::MessageTableRecord, messages, "messages");
    records.TextRecord(image::LabelRecordType, {"LABEL", "", "", ""}, "label");
    // Index 2 must match the one RecordsInputs gives to WithControl for these records.
    const std::vector<uint8_t> disk = DiskBytes(fuzz::GeometryBytes(2), 9);
    records.SectorData(disk.data(), disk.size(), nullptr);
    return records.Bytes();
}

// Each name becomes a file name in the callers, so names have to stay distinct or a later seed
// would overwrite an earlier one. The inputs are built afresh on every call and come out the same
// each time.
std::vector<RecordsInput> RecordsInputs() {
    // The first set is all empty. The second has a line end, an escape sequence, a tab and two
    // bytes above 0x7F: 0x9B and 0x82 are letters in code page 850, but both fall in the C1
    // control range when taken as Latin-1.
    const std::vector<std::vector<std::string>> labels = {
        {"", "", "", ""}, {"LABEL\r\nTWO \x1B[2J\x9B", "MESSAGE \x82", "REFERENCES\t1", ""}};
    std::vector<RecordsInput> inputs;
    for (std::size_t g = 0; g < fuzz::GeometryCount; ++g)
        for (std::size_t l = 0; l < labels.size(); ++l) {
            const std::vector<uint8_t> disk =
                DiskBytes(fuzz::GeometryBytes(g), static_cast<uint32_t>(g));
            // Empty texts go with level 6 and filled ones with level 12, so records-0-1 is
            // geometry 0 with the second label set at level 12.
            inputs.emplace_back(
                "records-" + std::to_string(g) + "-" + std::to_string(l),
                WithControl(g, l ? 12 : 6, fuzz::ValidRecords(g, labels[l], &disk)));
        }
    for (std::size_t g = 0; g < 3; ++g) {
        // Adding 5 shifts the cycle in DiskBytes, so these disks differ from the open ones:
        // geometry 0 begins with noise here and with zeros above.
        const std::vector<uint8_t> disk =
            DiskBytes(fuzz::GeometryBytes(g), static_cast<uint32_t>(g + 5));
        inputs.emplace_back("protected-" + std::to_string(g),
                            WithControl(g, 6, fuzz::ProtectedRecords(g, labels[1], disk)));
    }
    // With 0 the table fills its chunk exactly and the next header starts a new one; the other
    // values leave that many bytes of the chunk free.
    for (const std::size_t before : {0, 1, 4, 8, 9, 10})
        inputs.emplace_back("chunk-end-" + std::to_string(before),
                            WithControl(2, 6, RecordsAtChunkEnd(before)));
    return inputs;
}

void RecordSeeds(const fs::path& dir) {
    for (const auto& [name, input] : RecordsInputs()) Write(dir / name, input);
}

// The info and restorer harnesses take a flag byte before a records input;
// the info harness, which is about the texts, only the short ones.
void FlaggedRecordSeeds(const fs::path& dir, const std::vector<uint8_t>& flags,
                        const std::vector<uint8_t>& tail, std::size_t longest = SIZE_MAX) {
    for (const auto& [name, input] : RecordsInputs())
        for (const uint8_t flag : flags) {
            // The limit applies to the records input alone; the flag byte and tail come on top of
            // it.
            if (input.size() > longest) continue;
            // The order is flag, tail, records. The flag is also part of the file name, so one
            // input written with two flags gives two files.
            std::vector<uint8_t> seed = {flag};
            seed.insert(seed.end(), tail.begin(), tail.end());
            seed.insert(seed.end(), input.begin(), input.end());
            Write(dir / (name + "-flags-" + std::to_string(flag)), seed);
        }
}

void InfoSeeds(const fs::path& dir) {
    // One fixed trailer goes with every input; its values are not worked out from the records it
    // accompanies.
    tools::Trailer t;
    t.RecordStreamLength = 40000;
    t.BuildTime = 1700000000;
    t.DeflateLevel = 12;
    t.Flags = 2 << 1;
    t.Identification = tools::IdentificationText();
    const auto trailer = tools::PackTrailer(t);
    const std::size_t longest = 16384;
    // In the info harness bit 0 of the flag announces a trailer, so flags 0 and 2 need an empty
    // tail and flag 1, below, needs the packed trailer. With a mismatch the harness would take
    // record bytes for the trailer, or trailer bytes for records.
    FlaggedRecordSeeds(dir, {0, 2}, {}, longest);
    FlaggedRecordSeeds(dir, {1}, std::vector<uint8_t>(trailer.begin(), trailer.end()), longest);
}

// kova build's text inputs: the default message file, texts with every kind
// of line end, a byte order mark and characters beyond ASCII, passwords.
void TextSeeds(const fs::path& dir) {
    WriteText(dir / "messages", tools::FormatMessagesFile(tools::DefaultMessages()));
    // The entries are numbered out of order (0, 2, 1) and mix both line ends. The doubled
    // backslashes put the escapes into the file as written characters, for the parser to decode.
    WriteText(dir / "messages-quoted",
              "# a comment\r\n0\t\" lead\\t\\x41\"\r\n2\tb\n1\t\xC3\xA9\n");
    // The byte order mark needs a literal of its own: a hex escape takes in every hex digit after
    // it, so \xBF directly before DISK would swallow the D.
    WriteText(dir / "label",
              "\xEF\xBB\xBF"
              "DISK ONE\r\nline \xC3\xA9\xC3\xB1 \xE2\x94\x80\nlast\r\n");
    // Covers a lone carriage return, two of them before a line feed, and an empty last line.
    WriteText(dir / "label-cr", "a\r\r\nb\rc\n\n");
    WriteText(dir / "password", "tr\xC3\xA9sor\n");
    // Thirteen letters, one more than the longest password in PasswordSeeds.
    WriteText(dir / "password-long", "abcdefghijklm\r\n");
}

// The real stub cut down to its structure: the ELF and program headers, the
// first bytes of every section (the few kilobytes around the slot marker of
// the section that holds it), the window restorer's header with the start of
// its data, and the section table, its offsets and sizes rewritten. Empty for
// a file that is no ELF.
std::vector<uint8_t> ReducedStub(const std::vector<uint8_t>& elf) {
    // Copies the headers, then appends a shortened piece of each section while recording its new
    // offset and size, then the window program, and last the section table. The program headers
    // are copied as they are and keep their original offsets.
    Elf64_Ehdr header{};
    if (elf.size() < sizeof header) return {};
    std::memcpy(&header, elf.data(), sizeof header);
    // Checked against the file's size before the table is copied, as the memcpy below trusts both
    // the offset and the count.
    const uint64_t tableEnd = header.e_shoff + uint64_t{header.e_shnum} * sizeof(Elf64_Shdr);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || tableEnd > elf.size())
        return {};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), elf.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    const long slot = image::FindSlot(elf.data(), elf.size());
    // Covers the ELF header and the program header table, wherever the latter ends. With ten
    // entries of 56 bytes starting at offset 64, that is 624 bytes.
    const uint64_t headers = std::max<uint64_t>(
        sizeof header, header.e_phoff + uint64_t{header.e_phnum} * header.e_phentsize);
    std::vector<uint8_t> out(elf.begin(), elf.begin() + std::min<uint64_t>(headers, elf.size()));
    const auto align = [&out](uint64_t to) {
        // An alignment of 0 becomes 1, which avoids dividing by zero, and a page alignment becomes
        // 64, which keeps padding small. With 100 bytes present and an alignment of 16, the output
        // grows to 112.
        to = std::clamp<uint64_t>(to, 1, 64);
        out.resize((out.size() + to - 1) / to * to, 0);
    };
    for (Elf64_Shdr& s : sections) {
        // Sections without file data, or reaching past the end of the file, are not copied. Their
        // table entries stay, so section indices and e_shnum remain valid.
        if (s.sh_type == SHT_NOBITS || s.sh_type == SHT_NULL ||
            s.sh_offset + s.sh_size > elf.size())
            continue;
        uint64_t from = s.sh_offset;
        uint64_t kept = std::min<uint64_t>(s.sh_size, s.sh_flags & SHF_WRITE ? 8192 : 256);
        // A missing slot is negative and turns into a huge number here, so the condition below
        // tests slot itself first.
        const auto at = static_cast<uint64_t>(slot);
        if (slot >= 0 && at >= s.sh_offset && at < s.sh_offset + s.sh_size) {
            // Keeps up to 2,048 bytes on each side of the slot without leaving the section. For a
            // section from 4,096 to 24,576 with the slot at 10,000, the copy starts at 7,952.
            from = std::max<uint64_t>(s.sh_offset, at > 2048 ? at - 2048 : 0);
            kept = std::min<uint64_t>(s.sh_offset + s.sh_size, at + image::SlotSize + 2048) - from;
        }
        // Padding comes first because the new offset is the output's size after it. The old offset
        // is already held in from, so overwriting sh_offset does not affect the copy.
        align(s.sh_addralign);
        s.sh_offset = out.size();
        s.sh_size = kept;
        const auto begin = elf.begin() + static_cast<std::ptrdiff_t>(from);
        out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(kept));
    }
    if (const auto window = image::FindWindowProgram(elf.data(), elf.size())) {
        // The header is written anew with the shortened length, so that it matches the number of
        // data bytes that follow it.
        const uint32_t packed = std::min<uint32_t>(window->Packed, 4096);
        uint8_t part[image::WindowProgramHeaderSize];
        image::WriteWindowProgramHeader(part, packed, window->ProgramSize);
        out.insert(out.end(), part, part + sizeof part);
        const auto data = elf.begin() + static_cast<std::ptrdiff_t>(window->Offset + sizeof part);
        out.insert(out.end(), data, data + packed);
    }
    // Section table entries hold 64-bit fields, hence the alignment of 8. e_shoff must be taken
    // after this padding and before the table is appended.
    align(8);
    header.e_shoff = out.size();
    std::memcpy(out.data(), &header, sizeof header);
    const auto* table = reinterpret_cast<const uint8_t*>(sections.data());
    out.insert(out.end(), table, table + sections.size() * sizeof(Elf64_Shdr));
    return out;
}

void StubSeeds(const fs::path& dir, const fs::path& realStub) {
    const std::vector<uint8_t> stub =
        tools::ReadWholeFile(realStub.string(), tools::LargestStubBytes, "any kova stub");
    Write(dir / "stub-whole", stub);
    const std::vector<uint8_t> reduced = ReducedStub(stub);
    // Tested before stub-reduced is written, so a reduced stub without a slot is not left among
    // the seeds.
    if (image::FindSlot(reduced.data(), reduced.size()) < 0)
        throw tools::ToolError(tools::ExitInput, "the cut-down stub lost its slot");
    Write(dir / "stub-reduced", reduced);
    Write(dir / "stub-small", fuzz::SmallStub());
}

// Each seed is the password's length, a zero byte, the password as typed and, where the derivation
// succeeds, its check text. The derivation works on the upper-cased copy.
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
            // Offsets at or beyond ImageOffset read as 0 and do not touch Prefix.
            return offset < stub.ImageOffset ? stub.Prefix[offset] : 0;
        };
        if (image::DeriveSubstitutionTable(start, stub.ImageOffset, byteAt, table)) {
            uint8_t check[image::MaxPasswordLength + 1];
            const std::size_t length = image::MakeCheckText(upper.c_str(), table, check);
            input.insert(input.end(), check, check + length);
        }
        // Named by length, which works because the five passwords have lengths 4, 1, 5, 12 and 3;
        // another of the same length would replace its seed.
        Write(dir / ("password-" + std::to_string(password.size())), input);
    }
}

void FormatSeeds(const fs::path& dir) {
    const std::vector<std::string> messages = tools::DefaultMessages();
    // The position in this list is the first byte of a seed, so a message expecting "ss" is
    // written with 2. Reordering the list changes what existing numbers mean, and the loop bound
    // of 8 has to follow its length.
    const std::string kinds[] = {"", "s", "ss", "sss", "sXX", "u", "X", "su"};
    for (uint16_t i = 0; i < messages.size(); ++i) {
        const char* expected = image::ExpectedConversions(i);
        // Messages with no expected conversions on record get no seed; neither does one whose
        // conversions are missing from kinds.
        if (!expected) continue;
        for (uint8_t k = 0; k < 8; ++k)
            if (kinds[k] == expected) {
                std::vector<uint8_t> input = {k};
                input.insert(input.end(), messages[i].begin(), messages[i].end());
                Write(dir / ("entry-" + std::to_string(i)), input);
            }
    }
    // The numbers index kinds: 4 is "sXX" and fits "%s %04X %04X", and 5 is "u". The last two
    // texts do not fit their kind, as %n is not an s conversion and %* takes an additional
    // argument.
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
        // Every folder used below has to be listed, because Write does not create folders.
        for (const char* name : {"file", "records", "password", "format", "info", "stub", "texts",
                                 "restorer", "work"}) {
            fs::remove_all(root / name);  // no seed of an earlier build stays
            fs::create_directories(root / name);
        }
        FileSeeds(root / "file", root / "work");
        RecordSeeds(root / "records");
        InfoSeeds(root / "info");
        FlaggedRecordSeeds(root / "restorer", {0, 1}, {});
        StubSeeds(root / "stub", argv[2]);
        TextSeeds(root / "texts");
        PasswordSeeds(root / "password", argv[2]);
        FormatSeeds(root / "format");
        // The work folder holds inputs of the builds and no seeds, so it goes once they are done.
        fs::remove_all(root / "work");
    } catch (const tools::ToolError& error) {
        std::fprintf(stderr, "kova-fuzz-seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
