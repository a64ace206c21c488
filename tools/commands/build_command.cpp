// kova build: a self-restoring file from a diskette image: a raw one or an
// archive file (ImageDisk, TeleDisk, CopyQM...).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "encoding/byte_order.h"
#include "image/checksum.h"
#include "image/container.h"
#include "image/device_params.h"
#include "image/password.h"
#include "image/record_parser.h"
#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/commands/password_option.h"
#include "tools/images/disk_image.h"
#include "tools/images/geometry.h"
#include "tools/output/file_io.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/default_messages.h"
#include "tools/selfrestoring/deflate_stream.h"
#include "tools/selfrestoring/messages_file.h"
#include "tools/selfrestoring/record_stream.h"
#include "tools/selfrestoring/stub_file.h"
#include "tools/selfrestoring/text_input.h"
#include "tools/selfrestoring/trailer.h"

namespace tools {

const char* const BuildHelp =
    "Usage: kova build -o OUT DISK.img [options]\n"
    "Makes the self-restoring file OUT from the diskette image DISK.img (- reads it\n"
    "from standard input): a raw image, or an ImageDisk, TeleDisk, CopyQM, APRIDISK,\n"
    "CFI or LDBS archive (known by its content, not its name).\n"
    "\n"
    "  -o, --output OUT       the file to write (made executable)\n"
    "  --label FILE           label text (UTF-8)\n"
    "  --message FILE         message to the user (UTF-8)\n"
    "  --references FILE      technical references (UTF-8)\n"
    "  --password PW          protect the image with a password (1 to 12 characters;\n"
    "                         a to z count as A to Z); visible to other users of this\n"
    "                         machine, prefer --password-file\n"
    "  --password-file FILE   the password is the first line of FILE (- for stdin)\n"
    "  --messages FILE        another message set (see kova(1), MESSAGE FILES)\n"
    "  --stub FILE            the restorer program to embed (default: kova-stub\n"
    "                         beside kova, else ../lib/kova/kova-stub from kova's\n"
    "                         folder: /usr/lib/kova/kova-stub for /usr/bin/kova)\n"
    "  --geometry CxHxS[xB]   cylinders, heads, sectors per track [, bytes per sector];\n"
    "                         default: from the FAT boot sector, else from the size;\n"
    "                         raw images only (an archive gives its own)\n"
    "  --allow-bad-sectors    fill the sectors an archive marks as unreadable or\n"
    "                         missing with \"BAD SECTOR\" instead of refusing it\n"
    "  -q, --quiet            print nothing on success\n";

namespace {

uint32_t BuildTime() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"))
        if (*epoch) return static_cast<uint32_t>(std::strtoull(epoch, nullptr, 10));
    return static_cast<uint32_t>(std::time(nullptr));
}

// The substitution table a restorer derives from this password and the bytes
// from 0 to ImageOffset of the file, the first header byte included.
void DeriveTable(const std::string& password, const PreparedStub& stub,
                 const image::DeviceParams& params, uint8_t table[256]) {
    const uint32_t start = image::DerivationStart(password.c_str(), stub.BaseOffset);
    if (start > stub.ImageOffset)
        throw ToolError(ExitPassword,
                        "the password cannot be used with this stub: its "
                        "derivation would start beyond the stub; choose another");
    const auto byteAt = [&](uint32_t offset) -> uint8_t {
        return offset < stub.ImageOffset ? stub.Prefix[offset] : params.Bytes[0];
    };
    if (!image::DeriveSubstitutionTable(start, stub.ImageOffset, byteAt, table))
        throw ToolError(ExitPassword,
                        "the restorers could not derive a substitution table from this password "
                        "(its last free byte value would map to itself); choose another password");
}

std::string Thousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The note the technical references get when sectors were filled, so that
// whoever restores the diskette learns it too (ASCII, the same in code page
// 850).
std::string FilledSectorsNote(const DiskImage& image) {
    return "Sectors unreadable or missing in the " + image.Format +
           " archive, filled with \"BAD SECTOR\" when this file was made: " +
           BadSectorList(image.FilledSectors, 32) + ".";
}

}  // namespace

int RunBuild(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"output",        "label",    "message", "references", "password",
                       "password-file", "messages", "stub",    "geometry"};
    rules.Flags = {"quiet", "help", "allow-bad-sectors"};
    rules.Short = {{'o', "output"}, {'q', "quiet"}, {'h', "help"}};
    const ParsedOptions options = ParseOptions("kova build", args, rules);
    if (options.Flag("help")) {
        std::fputs(BuildHelp, stdout);
        return ExitOk;
    }
    const auto output = options.Value("output");
    if (!output) throw ToolError(ExitUsage, "-o OUT is required (see kova build --help)");
    if (options.Operands().size() != 1)
        throw ToolError(ExitUsage, "give exactly one diskette image (see kova build --help)");
    const std::string diskPath = options.Operands()[0];

    std::optional<media::Geometry> geometry;
    if (const auto text = options.Value("geometry")) {
        geometry = ParseGeometry(*text);
        if (!geometry)
            throw ToolError(ExitUsage, "--geometry " + *text +
                                           ": expected CxHxS or CxHxSxB, for example 80x2x18 "
                                           "(1-255 cylinders, 1-2 heads, 1-63 sectors, "
                                           "128-4096 bytes per sector)");
    }
    RefuseStandardInputTwice(options, diskPath);
    const std::optional<std::string> password = PasswordFromOptions(options);

    // Inputs first, so that every refusal comes before any work.
    std::vector<std::string> inputs = {diskPath};
    for (const char* name : {"label", "message", "references", "password-file", "messages"})
        if (const auto path = options.Value(name)) inputs.push_back(*path);
    DiskImageOptions imageOptions;
    imageOptions.Geometry = geometry;
    imageOptions.AllowBadSectors = options.Flag("allow-bad-sectors");
    const DiskImage image = ReadDiskImage(diskPath, imageOptions);
    const std::vector<uint8_t>& disk = image.Bytes;
    const GeometryChoice& choice = image.Geometry;
    std::vector<std::string> messages;
    std::string messagesOrigin = "the default message set";
    if (const auto path = options.Value("messages")) {
        messages = ParseMessagesFile(ReadTextFile(*path), *path);
        messagesOrigin = *path;
    } else {
        messages = DefaultMessages();
    }
    ValidateMessages(messages, messagesOrigin);
    const auto textOf = [&](const char* name) {
        const auto path = options.Value(name);
        return path ? LoadLabelText(*path) : std::string();
    };
    const std::string label = textOf("label");
    const std::string message = textOf("message");
    std::string references = textOf("references");
    if (!image.FilledSectors.empty())
        references += (references.empty() ? "" : "\r\n\r\n") + FilledSectorsNote(image);
    const auto stubOption = options.Value("stub");
    const std::string stubPath = stubOption ? *stubOption : DefaultStubPath();
    const PreparedStub stub = PrepareStub(stubPath);
    inputs.push_back(stubPath);
    const std::vector<FileIdentity> inputIdentities = InputIdentities(inputs);

    const image::DeviceParams params = image::MakeDeviceParams(choice.Fields);
    uint8_t inverse[256];
    std::string checkText;
    if (password) {
        uint8_t table[256];
        DeriveTable(*password, stub, params, table);
        image::InvertTable(table, inverse);
        uint8_t check[image::MaxPasswordLength + 1];
        const std::size_t length = image::MakeCheckText(password->c_str(), table, check);
        checkText.assign(reinterpret_cast<const char*>(check), length);
    }

    RecordStreamWriter records;
    records.TextRecord(image::MessageTableRecord, messages, messagesOrigin);
    records.TextRecord(image::LabelRecordType, {label, message, references, checkText},
                       "the label, message and references texts");
    records.SectorData(disk.data(), disk.size(), password ? inverse : nullptr);
    const std::vector<uint8_t> stream = DeflateRaw(records.Bytes());

    uint8_t header[image::ImageHeaderSize];
    encoding::ByteWriter w(header);
    for (const uint8_t b : params.Bytes) w.U8(b);
    w.U16(image::ChecksumOf(disk.data(), disk.size()));
    w.U32(static_cast<uint32_t>(stream.size()));

    Trailer trailer;
    trailer.Flags = static_cast<uint8_t>((password ? TrailerProtected : 0) |
                                         (static_cast<uint8_t>(choice.Source) << 1));
    trailer.RecordStreamLength = static_cast<uint32_t>(records.Bytes().size());
    trailer.BuildTime = BuildTime();
    trailer.DeflateLevel = StrongestDeflateLevel;
    trailer.Identification = IdentificationText();
    const auto trailerBytes = PackTrailer(trailer);

    OutputFile out(*output, {.Executable = true, .Inputs = inputIdentities});
    out.Write(stub.Prefix.data(), stub.Prefix.size());
    out.Write(header, sizeof header);
    out.Write(stream.data(), stream.size());
    out.Write(trailerBytes.data(), trailerBytes.size());
    out.Commit();

    if (!options.Flag("quiet") && *output != "-") {
        const uint64_t total =
            stub.Prefix.size() + sizeof header + stream.size() + trailerBytes.size();
        std::printf("kova: wrote %s (%s bytes): %s diskette, %s bytes in a %s-byte stream%s\n",
                    output->c_str(), Thousands(total).c_str(),
                    DisketteKindName(choice.Fields).c_str(), Thousands(disk.size()).c_str(),
                    Thousands(stream.size()).c_str(), password ? ", password protected" : "");
        if (!choice.Note.empty())
            std::printf("kova: geometry from the image's size: %s\n", choice.Note.c_str());
        if (image.IsArchive)
            std::printf("kova: %s is a %s archive; geometry from its tracks\n", diskPath.c_str(),
                        image.Format.c_str());
    }
    if (!image.FilledSectors.empty()) {
        // Said even with --quiet: the diskette is not the one archived.
        std::fprintf(stderr,
                     "kova: warning: %zu sector%s filled with \"BAD SECTOR\" (the archive "
                     "holds no good data for them): %s; the technical references say so\n",
                     image.FilledSectors.size(), image.FilledSectors.size() == 1 ? "" : "s",
                     BadSectorList(image.FilledSectors).c_str());
    }
    return ExitOk;
}

}  // namespace tools
