// kova build: a self-restoring file from a diskette image: a raw one or an
// archive file (ImageDisk, TeleDisk, CopyQM...).
#include <array>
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

// A non-empty SOURCE_DATE_EPOCH in the environment replaces the clock, so that repeated builds can
// carry the same time in their trailer. An empty value counts as unset.
uint32_t BuildTime() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"))
        if (*epoch) return static_cast<uint32_t>(std::strtoull(epoch, nullptr, 10));
    return static_cast<uint32_t>(std::time(nullptr));
}

// The substitution table a restorer derives from this password and the bytes
// from 0 to ImageOffset of the file, the first header byte included.
void DeriveTable(const std::string& password, const PreparedStub& stub,
                 const image::DeviceParams& params, uint8_t table[256]) {
    // The start is computed from the password and the stub's BaseOffset together, so the refusal
    // below concerns this pair and not the password alone.
    const uint32_t start = image::DerivationStart(password.c_str(), stub.BaseOffset);
    if (start > stub.ImageOffset)
        throw ToolError(ExitPassword,
                        "the password cannot be used with this stub: its "
                        "derivation would start beyond the stub; choose another");
    // The derivation also reads the byte at ImageOffset, which belongs to the header and is not
    // written yet, so it is taken from params. WriteBuiltFile later puts the same byte right after
    // the stub prefix; if the two differed, a restorer would derive another table.
    const auto byteAt = [&](uint32_t offset) -> uint8_t {
        return offset < stub.ImageOffset ? stub.Prefix[offset] : params.Bytes[0];
    };
    if (!image::DeriveSubstitutionTable(start, stub.ImageOffset, byteAt, table))
        throw ToolError(ExitPassword,
                        "the restorers could not derive a substitution table from this password "
                        "(its last free byte value would map to itself); choose another password");
}

// A comma goes in front of a digit when the digits left, this one included, are a multiple of 3.
// For 1474560 that happens at i = 1 (6 left) and i = 4 (3 left), giving 1,474,560. The test on i
// keeps 123 from becoming ",123".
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

// What the command line asks for.
struct BuildRequest {
    std::string Output;
    std::string DiskPath;
    // Its Geometry stays unset without --geometry, which leaves the choice to ReadDiskImage.
    DiskImageOptions ImageOptions;
    // Unset means an unprotected file; whether it is set also decides the trailer flag and the
    // wording of the report.
    std::optional<std::string> Password;
    std::optional<std::string> LabelPath, MessagePath, ReferencesPath, MessagesPath, StubPath;
    std::optional<std::string> PasswordPath;
    bool Quiet = false;
};

// Everything the file is made of, read before any work.
struct BuildInputs {
    DiskImage Image;
    std::vector<std::string> Messages;
    // Handed to ValidateMessages and TextRecord beside the messages, and replaced by the file's
    // path when --messages is given.
    std::string MessagesOrigin = "the default message set";
    std::string Label, Message, References;
    PreparedStub Stub;
    std::vector<FileIdentity> Identities;  // for the output, which must be none of them
};

// The parts written after the stub.
struct BuiltFile {
    // Holds the device parameters, the checksum of the disk and the length of Stream, so it can be
    // filled only once Stream is complete.
    std::array<uint8_t, image::ImageHeaderSize> Header{};
    std::vector<uint8_t> Stream;
    std::array<uint8_t, image::TrailerSize> TrailerBytes{};
};

// Checks the required option, the operand count and the geometry first, so that a wrong command
// line fails before ReadBuildInputs opens a file.
BuildRequest BuildRequestFrom(const ParsedOptions& options) {
    BuildRequest request;
    const auto output = options.Value("output");
    if (!output) throw ToolError(ExitUsage, "-o OUT is required (see kova build --help)");
    if (options.Operands().size() != 1)
        throw ToolError(ExitUsage, "give exactly one diskette image (see kova build --help)");
    request.Output = *output;
    request.DiskPath = options.Operands()[0];
    if (const auto text = options.Value("geometry")) {
        // An unset result for text that does not parse would look the same as no --geometry at
        // all, so it has to be refused here.
        request.ImageOptions.Geometry = ParseGeometry(*text);
        if (!request.ImageOptions.Geometry)
            throw ToolError(ExitUsage, "--geometry " + *text +
                                           ": expected CxHxS or CxHxSxB, for example 80x2x18 "
                                           "(1-255 cylinders, 1-2 heads, 1-63 sectors, "
                                           "128-4096 bytes per sector)");
    }
    request.ImageOptions.AllowBadSectors = options.Flag("allow-bad-sectors");
    // Must come before PasswordFromOptions: the image and the password file may both be given as
    // "-", and standard input can supply only one of them.
    RefuseStandardInputTwice(options, request.DiskPath);
    request.Password = PasswordFromOptions(options);
    request.LabelPath = options.Value("label");
    request.MessagePath = options.Value("message");
    request.ReferencesPath = options.Value("references");
    request.MessagesPath = options.Value("messages");
    request.StubPath = options.Value("stub");
    // The password itself is already in the request; the path is kept so that its file counts
    // among the inputs the output must not replace.
    request.PasswordPath = options.Value("password-file");
    request.Quiet = options.Flag("quiet");
    return request;
}

// A text that was not asked for becomes an empty string instead of being left out, so the label,
// message and references keep their places in the text record.
std::string TextOf(const std::optional<std::string>& path) {
    return path ? LoadLabelText(*path) : std::string();
}

// Does nothing to the output, so an input that cannot be read or a message set that does not
// validate ends the build before WriteBuiltFile opens OUT.
BuildInputs ReadBuildInputs(const BuildRequest& request) {
    BuildInputs in;
    in.Image = ReadDiskImage(request.DiskPath, request.ImageOptions);
    if (request.MessagesPath) {
        in.Messages = ParseMessagesFile(ReadTextFile(*request.MessagesPath), *request.MessagesPath);
        in.MessagesOrigin = *request.MessagesPath;
    } else {
        in.Messages = DefaultMessages();
    }
    ValidateMessages(in.Messages, in.MessagesOrigin);
    in.Label = TextOf(request.LabelPath);
    in.Message = TextOf(request.MessagePath);
    in.References = TextOf(request.ReferencesPath);
    // The blank line parts the note from the user's own text: references "A" become A, two CR LF
    // pairs and the note, while without references the note stands alone. This must happen before
    // the texts are put into their record.
    if (!in.Image.FilledSectors.empty())
        in.References += (in.References.empty() ? "" : "\r\n\r\n") + FilledSectorsNote(in.Image);
    const std::string stubPath = request.StubPath ? *request.StubPath : DefaultStubPath();
    in.Stub = PrepareStub(stubPath);

    std::vector<std::string> paths = {request.DiskPath};
    // Options that were not given have no path and are skipped. The stub is added separately, as
    // it takes part even when its path is the default one.
    for (const auto& path : {request.LabelPath, request.MessagePath, request.ReferencesPath,
                             request.PasswordPath, request.MessagesPath})
        if (path) paths.push_back(*path);
    paths.push_back(stubPath);
    in.Identities = InputIdentities(paths);
    return in;
}

// The password's check text, and the inverse of its substitution table in
// `inverse`, which the sector data is stored through.
std::string ProtectWith(const std::string& password, const PreparedStub& stub,
                        const image::DeviceParams& params, uint8_t inverse[256]) {
    uint8_t table[256];
    // Throws for a password that gives no usable table, so nothing below runs on a half-made one.
    DeriveTable(password, stub, params, table);
    image::InvertTable(table, inverse);
    uint8_t check[image::MaxPasswordLength + 1];
    // The check text is made with the table itself, while the sector data goes through the
    // inverse. The length is passed on to the string explicitly, so a zero byte inside the check
    // text would not cut it short.
    const std::size_t length = image::MakeCheckText(password.c_str(), table, check);
    return std::string(reinterpret_cast<const char*>(check), length);
}

// Builds everything after the stub in memory. The device parameters come first because the
// password's table depends on them, then the records are collected and deflated, and the header
// and trailer follow because they state the lengths of the result.
BuiltFile MakeSelfRestoringFile(const BuildRequest& request, const BuildInputs& in) {
    const std::vector<uint8_t>& disk = in.Image.Bytes;
    const GeometryChoice& choice = in.Image.Geometry;
    const image::DeviceParams params = image::MakeDeviceParams(choice.Fields);
    // Left unset without a password; SectorData then gets nullptr, so the array is not read.
    uint8_t inverse[256];
    std::string checkText;
    if (request.Password) checkText = ProtectWith(*request.Password, in.Stub, params, inverse);

    RecordStreamWriter records;
    records.TextRecord(image::MessageTableRecord, in.Messages, in.MessagesOrigin);
    // The check text is the fourth text. It is empty for an unprotected file but still present, so
    // the record has the same four places either way.
    records.TextRecord(image::LabelRecordType, {in.Label, in.Message, in.References, checkText},
                       "the label, message and references texts");
    records.SectorData(disk.data(), disk.size(), request.Password ? inverse : nullptr);

    BuiltFile file;
    file.Stream = DeflateRaw(records.Bytes());
    encoding::ByteWriter w(file.Header.data());
    for (const uint8_t b : params.Bytes) w.U8(b);
    // Taken over the plain disk bytes, before substitution and compression, so it describes the
    // image itself and does not change with the password.
    w.U16(image::ChecksumOf(disk.data(), disk.size()));
    w.U32(static_cast<uint32_t>(file.Stream.size()));

    Trailer trailer;
    // The geometry's source is shifted up by one, which keeps bit 0 out of it: a source of 2 is
    // stored as 4.
    trailer.Flags = static_cast<uint8_t>((request.Password ? TrailerProtected : 0) |
                                         (static_cast<uint8_t>(choice.Source) << 1));
    // This is the length before compression; the compressed length is in the header.
    trailer.RecordStreamLength = static_cast<uint32_t>(records.Bytes().size());
    trailer.BuildTime = BuildTime();
    trailer.DeflateLevel = StrongestDeflateLevel;
    trailer.Identification = IdentificationText();
    file.TrailerBytes = PackTrailer(trailer);
    return file;
}

// The order of the writes is the layout of the file: stub, header, stream, trailer. Commit comes
// last, so an exception during a write leaves the output uncommitted.
void WriteBuiltFile(const BuildRequest& request, const BuildInputs& in, const BuiltFile& file) {
    OutputFile out(request.Output, {.Executable = true, .Inputs = in.Identities});
    out.Write(in.Stub.Prefix.data(), in.Stub.Prefix.size());
    out.Write(file.Header.data(), file.Header.size());
    out.Write(file.Stream.data(), file.Stream.size());
    out.Write(file.TrailerBytes.data(), file.TrailerBytes.size());
    out.Commit();
}

void ReportBuild(const BuildRequest& request, const BuildInputs& in, const BuiltFile& file) {
    const DiskImage& image = in.Image;
    // With "-" as OUT, standard output carries the file itself and these lines would end up in it.
    // The warning further down goes to stderr and needs no such test.
    if (!request.Quiet && request.Output != "-") {
        // Adds up the same four parts that WriteBuiltFile writes, so a new part has to be counted
        // here as well.
        const uint64_t total = in.Stub.Prefix.size() + file.Header.size() + file.Stream.size() +
                               file.TrailerBytes.size();
        std::printf("kova: wrote %s (%s bytes): %s diskette, %s bytes in a %s-byte stream%s\n",
                    request.Output.c_str(), Thousands(total).c_str(),
                    DisketteKindName(image.Geometry.Fields).c_str(),
                    Thousands(image.Bytes.size()).c_str(), Thousands(file.Stream.size()).c_str(),
                    request.Password ? ", password protected" : "");
        if (!image.Geometry.Note.empty())
            std::printf("kova: geometry from the image's size: %s\n", image.Geometry.Note.c_str());
        if (image.IsArchive)
            std::printf("kova: %s is a %s archive; geometry from its tracks\n",
                        request.DiskPath.c_str(), image.Format.c_str());
    }
    if (!image.FilledSectors.empty()) {
        // Said even with --quiet: the diskette is not the one archived.
        std::fprintf(stderr,
                     "kova: warning: %zu sector%s filled with \"BAD SECTOR\" (the archive "
                     "holds no good data for them): %s; the technical references say so\n",
                     image.FilledSectors.size(), image.FilledSectors.size() == 1 ? "" : "s",
                     BadSectorList(image.FilledSectors).c_str());
    }
}

}  // namespace

int RunBuild(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"output",        "label",    "message", "references", "password",
                       "password-file", "messages", "stub",    "geometry"};
    rules.Flags = {"quiet", "help", "allow-bad-sectors"};
    rules.Short = {{'o', "output"}, {'q', "quiet"}, {'h', "help"}};
    const ParsedOptions options = ParseOptions("kova build", args, rules);
    // Answered before the request is made, so --help works without -o and an image.
    if (options.Flag("help")) {
        std::fputs(BuildHelp, stdout);
        return ExitOk;
    }
    // Each stage needs the result of the one before, and a ToolError from any of them skips the
    // rest. The report comes last, so it never announces a file that was not committed.
    const BuildRequest request = BuildRequestFrom(options);
    const BuildInputs inputs = ReadBuildInputs(request);
    const BuiltFile file = MakeSelfRestoringFile(request, inputs);
    WriteBuiltFile(request, inputs, file);
    ReportBuild(request, inputs, file);
    return ExitOk;
}

}  // namespace tools
