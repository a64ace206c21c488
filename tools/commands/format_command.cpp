// kova format DRIVE: every track of a diskette formatted, written and read
// back, holding an empty FAT12 filesystem (or only the format fill).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/media/drive.h"
#include "platform/media/standard_formats.h"
#include "tools/commands/command_line.h"
#include "tools/commands/commands.h"
#include "tools/commands/write_command.h"
#include "tools/drives/drive_target.h"
#include "tools/filesystem/empty_fat12.h"
#include "tools/images/geometry.h"
#include "tools/output/tool_error.h"

namespace tools {

// Turns a command line into one write request and hands it to WriteImageToDrive. Label, serial and
// conflicting options are settled first. Then the drive is opened, a FormatChoice is made from the
// options or from the drive's own parameters, and that choice is held against what the drive can
// make. Only after these checks is the diskette's image built in memory. Refusals are thrown as
// ToolError with the exit code they end in. RequireFormattable closes the drive, so anything that
// asks it for parameters has to come before its end.
const char* const FormatHelp =
    "Usage: kova format DRIVE [--format NAME | --geometry CxHxS[xB]] [--label TEXT]\n"
    "                   [--serial XXXX-XXXX] [--no-filesystem] [--no-verify] [-q]\n"
    "Formats every track of the diskette in DRIVE, reads each one back, and writes an\n"
    "empty FAT12 filesystem as DOS FORMAT lays it out: boot sector, two FATs, the root\n"
    "directory with the volume label. DRIVE is a letter (a:) under the KOVA_DRIVE_*\n"
    "rules, or a device path such as /dev/fd0. A format the drive cannot make is\n"
    "refused before anything is written.\n"
    "\n"
    "  --format NAME          160K, 180K, 320K, 360K, 640K, 720K, 1.2M, 1232K, 1.44M,\n"
    "                         2.88M; without it (or --geometry), the drive's own format\n"
    "  --geometry CxHxS[xB]   any other geometry (cylinders, heads, sectors, bytes)\n"
    "  --label TEXT           the volume label: up to 11 characters, none of\n"
    "                         \" * + , . / : ; < = > ? [ \\ ] |; a-z become capitals\n"
    "  --serial XXXX-XXXX     the volume serial (hexadecimal); without it, made from the\n"
    "                         date and time as DOS does (SOURCE_DATE_EPOCH fixes them)\n"
    "  --no-filesystem        format only: every sector holds the format fill (0xF6)\n"
    "  --no-verify            do not read the tracks back (at your own risk)\n"
    "  -q, --quiet            no progress and no summary\n"
    "\n"
    "Exit codes: 0 formatted and verified, 1 a wrong command line or an unknown format,\n"
    "6 the drive cannot be used or cannot make the format, 7 a track was given up,\n"
    "130 interrupted.\n";

namespace {

// The three parts describe one format and are filled together by ChoiceFor. Geometry sizes the
// image and is held against the drive, Bpb goes into the filesystem and the device fields, and
// Name is for messages.
struct FormatChoice {
    media::Geometry Geometry;
    encoding::Bpb Bpb;
    std::string Name;  // "1.44M", or "80x2x21x512" for a geometry of no standard format
};

// The standard format's own parameters (those DOS FORMAT writes), or ones chosen
// the same way for any other geometry.
FormatChoice ChoiceFor(const media::Geometry& g) {
    // The lookup goes by geometry, not by the option used, so a --geometry equal to a standard
    // format gets that format's parameters and name.
    if (const media::StandardFormat* f = media::FormatByGeometry(g))
        return {g, f->bpb, std::string(media::FormatName(*f))};
    // These parameters are needed even without a filesystem, because FieldsFor builds on them.
    // Whether they make a valid FAT12 volume is checked later, in RunFormat.
    return {g, Fat12Parameters(g.bytesPerSector, g.sectorsPerTrack, g.heads, g.cylinders),
            GeometryText(g)};
}

// The options come before the drive's own format, and only that last case asks the drive anything.
// Whether the drive can make the result is left to RequireFormattable.
FormatChoice ChooseFormat(const ParsedOptions& options, const DriveTarget& target) {
    const auto name = options.Value("format");
    const auto geometry = options.Value("geometry");
    if (name && geometry) throw ToolError(ExitUsage, "give --format or --geometry, not both");
    if (name) {
        const media::StandardFormat* f = media::FormatByName(*name);
        if (!f)
            throw ToolError(ExitUsage, "no diskette format is called '" + *name +
                                           "' (the formats: " + media::FormatNameList() + ")");
        return ChoiceFor(f->geometry);
    }
    if (geometry) {
        const std::optional<media::Geometry> g = ParseGeometry(*geometry);
        if (!g)
            throw ToolError(ExitUsage,
                            "--geometry wants CxHxS or CxHxSxB, not '" + *geometry + "'");
        return ChoiceFor(*g);
    }
    media::DriveParams defaults;
    // A code other than zero is a failure, so the declaration is also the test, and `defaults` is
    // used only after a zero.
    if (const media::Code code = target.Drive->GetDefaultParams(defaults))
        throw ToolError(ExitDrive, target.Describe + ": " + DriveStopText(*target.Drive, code));
    return ChoiceFor(defaults.geometry());
}

// The longest track a drive of this kind writes: its density's data rate over one
// turn, less the gaps. A 1.44M drive takes the 21 sectors of DMF, a 1.2M drive the
// 8 sectors of 1,024 bytes of the 1232K format.
uint32_t LongestTrack(const media::DriveParams& drive) {
    // In bytes: 5,120 for 360K and 720K drives, 8,192 for 1.2M, 10,752 for 1.44M and 21,504 for
    // 2.88M. The 1.2M limit is set by the 1232K format, since the drive's own 15 sectors of 512
    // bytes take only 7,680.
    switch (drive.deviceType) {
        case media::DeviceType::k360K:
        case media::DeviceType::k720K:
            return 10 * 512;
        case media::DeviceType::k1200K:
            return 8 * 1024;
        case media::DeviceType::k1440K:
            return 21 * 512;
        case media::DeviceType::k2880K:
            return 42 * 512;
        default:
            // A drive of another type is held to the track length of its own default format.
            return drive.geometry().TrackBytes();
    }
}

// Why the drive cannot make this format, "" when it can.
std::string CannotFormat(const media::DriveParams& drive, const FormatChoice& choice) {
    const media::Geometry& g = choice.Geometry;
    // The drive is named in the messages after its default format, or after its bare geometry when
    // that is no standard one.
    const media::StandardFormat* own = media::FormatByGeometry(drive.geometry());
    const std::string kind = own ? "a " + std::string(media::FormatName(*own)) + " drive"
                                 : "a " + GeometryText(drive.geometry()) + " drive";
    if (g.bytesPerSector > 1024)
        return kind + " formats sectors of at most 1024 bytes, not " +
               std::to_string(g.bytesPerSector);
    // Fewer cylinders or heads than the drive has are accepted: a 40-cylinder format passes this
    // test on an 80-cylinder drive.
    if (g.cylinders > drive.cylinders || g.heads > drive.bpb.heads)
        return kind + " has " + std::to_string(drive.cylinders) + " cylinders and " +
               std::to_string(drive.bpb.heads) + " heads: it cannot format " + choice.Name;
    // The limit itself still passes: on a 1.44M drive 21 sectors of 512 bytes make 10,752 and are
    // accepted, 22 make 11,264 and are refused.
    if (g.TrackBytes() > LongestTrack(drive))
        return kind + " cannot format " + choice.Name + " (its tracks hold at most " +
               std::to_string(LongestTrack(drive)) + " bytes)";
    return {};
}

// Refuses, before anything is written, a format the drive cannot make. A virtual
// diskette takes the standard formats only: a file of any other size is no diskette.
void RequireFormattable(const DriveTarget& target, const std::string& operand,
                        const FormatChoice& choice) {
    media::DriveParams drive;
    // Asked again here because ChooseFormat leaves the drive unasked when --format or --geometry
    // is given.
    const media::Code code = target.Drive->GetDefaultParams(drive);
    // Closed before the code is looked at, so the refusals below leave it closed as well. The
    // write request names the drive by its operand and does not use this open one.
    target.Drive->Close();
    if (code)
        throw ToolError(ExitDrive, target.Describe + ": " + DriveStopText(*target.Drive, code));
    if (const std::string why = CannotFormat(drive, choice); !why.empty())
        throw ToolError(ExitDrive, target.Describe + ": " + why);
    // The test for a slash comes first: a device path has no drive letter, so its first character
    // must not be looked up among the configured drives.
    const bool virtualDiskette =
        operand.find('/') == std::string::npos &&
        LoadDrives().Entry(target.Name[0]).type == media::DriveEntry::Type::kFile;
    // The lookup goes by total size, so what counts is the length of the file: 80x2x18x512 is
    // 1,474,560 bytes, the size of 1.44M.
    if (virtualDiskette && !media::FormatBySize(choice.Geometry.TotalBytes()))
        throw ToolError(ExitDrive, target.Describe +
                                       ": a virtual diskette holds a standard format (" +
                                       media::FormatNameList() + "), not " + choice.Name);
}

// "1234-ABCD" or "1234ABCD".
std::optional<uint32_t> ParseSerial(std::string text) {
    // Only a hyphen in fifth place is dropped. "123-4ABCD" keeps its hyphen, is still nine
    // characters long and is refused by the length test.
    if (text.size() == 9 && text[4] == '-') text.erase(4, 1);
    if (text.size() != 8) return std::nullopt;
    uint32_t serial = 0;
    for (const char ch : text) {
        const int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                          : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                          : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                   : -1;
        if (digit < 0) return std::nullopt;
        // Each digit adds four bits, and the length test allows exactly eight, so they fill the 32
        // bits without losing one: "1234-ABCD" gives 0x1234ABCD.
        serial = serial << 4 | static_cast<uint32_t>(digit);
    }
    return serial;
}

// Now, in local time; or the moment SOURCE_DATE_EPOCH gives (in UTC), so that the
// same command makes the same diskette.
DosMoment FormatMoment() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    char* end = nullptr;
    const long long fixed = epoch ? std::strtoll(epoch, &end, 10) : 0;
    // The whole value has to be a number. When the variable is unset or empty, or has text after
    // the digits as in "12x", the local time is used.
    if (epoch && *epoch && end && *end == '\0') {
        const time_t at = static_cast<time_t>(fixed);
        gmtime_r(&at, &parts);
        // The clock's fraction would differ from run to run, and the serial is made from this
        // moment.
        now.tv_nsec = 0;
    } else {
        localtime_r(&now.tv_sec, &parts);
    }
    DosMoment m;
    // A DOS date counts years from 1980 in seven bits, so 1980 to 2107 is all it can hold.
    // SOURCE_DATE_EPOCH=0 falls in 1970 and becomes 1980, with month and day kept.
    m.Year = std::clamp(parts.tm_year + 1900, 1980, 2107);
    m.Month = parts.tm_mon + 1;
    m.Day = parts.tm_mday;
    m.Hour = parts.tm_hour;
    m.Minute = parts.tm_min;
    // tm_sec may be 60 in a leap second.
    m.Second = std::min(parts.tm_sec, 59);
    // Ten million nanoseconds are one hundredth of a second, so the result runs from 0 to 99.
    m.Hundredths = static_cast<int>(now.tv_nsec / 10000000);
    return m;
}

// Sectors per track and heads are taken from the geometry over whatever the parameters say, so the
// fields agree with the image's layout. The device type follows from the format too, not from the
// drive it is written in.
image::DeviceParamsFields FieldsFor(const encoding::Bpb& b, const media::Geometry& g) {
    image::DeviceParamsFields f;
    f.Bpb = b;
    f.Bpb.sectorsPerTrack = g.sectorsPerTrack;
    f.Bpb.heads = g.heads;
    // A diskette has no partition table, so no sectors lie before its volume.
    f.Bpb.hiddenSectors = 0;
    f.Cylinders = g.cylinders;
    f.DeviceType = static_cast<uint8_t>(media::DeviceTypeFor(g));
    f.DeviceAttributes = DisketteDriveAttributes;
    return f;
}

}  // namespace

// --format and --geometry are judged only once the drive is open, because ChooseFormat may need
// its default. The exit code of a started write is the one WriteImageToDrive returns.
int RunFormat(const std::vector<std::string>& args) {
    OptionRules rules;
    rules.WithValue = {"format", "geometry", "label", "serial"};
    rules.Flags = {"no-filesystem", "no-verify", "quiet", "help"};
    rules.Short = {{'q', "quiet"}, {'h', "help"}};
    const ParsedOptions options = ParseOptions("kova format", args, rules);
    if (options.Flag("help")) {
        std::fputs(FormatHelp, stdout);
        return ExitOk;
    }
    if (options.Operands().size() != 1)
        throw ToolError(ExitUsage, "give one DRIVE to format (see kova format --help)");
    const bool filesystem = !options.Flag("no-filesystem");
    if (!filesystem && (options.Value("label") || options.Value("serial")))
        throw ToolError(ExitUsage,
                        "--label and --serial belong to the filesystem that "
                        "--no-filesystem leaves out");
    EmptyFat12 fs;
    // CheckVolumeLabel judges the text and is also given fs.Label to fill. The string it returns
    // is the reason for a refusal, empty when the label is accepted.
    if (const auto label = options.Value("label"))
        if (const std::string why = CheckVolumeLabel(*label, fs.Label); !why.empty())
            throw ToolError(ExitUsage, "--label '" + *label + "' cannot be a volume label: " + why);
    fs.Moment = FormatMoment();
    // The moment has to be set first, as the serial is derived from it. A --serial below replaces
    // the serial alone and leaves the moment as it is.
    fs.Serial = DosVolumeSerial(fs.Moment);
    if (const auto serial = options.Value("serial")) {
        const std::optional<uint32_t> given = ParseSerial(*serial);
        if (!given)
            throw ToolError(ExitUsage, "--serial wants 8 hexadecimal digits (1234-ABCD), not '" +
                                           *serial + "'");
        fs.Serial = *given;
    }

    const std::string& operand = options.Operands()[0];
    const DriveTarget target = OpenDriveTarget(operand);
    RequireDisketteDrive(target);
    const FormatChoice choice = ChooseFormat(options, target);
    fs.Bpb = choice.Bpb;
    // Asked only when a filesystem is wanted: a geometry that FAT12 cannot describe may still be
    // formatted with --no-filesystem.
    if (filesystem)
        if (const std::string why = CheckFat12Parameters(fs.Bpb); !why.empty())
            throw ToolError(ExitUsage, choice.Name + " cannot hold a FAT12 filesystem: " + why +
                                           " (--no-filesystem formats it without one)");
    RequireFormattable(target, operand, choice);

    WriteRequest request;
    request.Drive = operand;
    request.Fields = FieldsFor(choice.Bpb, choice.Geometry);
    request.Settings.FormatAll = true;
    request.Settings.Verify = !options.Flag("no-verify");
    request.Quiet = options.Flag("quiet");
    if (filesystem) {
        request.Image = MakeEmptyFat12(fs);
        request.SourceName = "an empty " + choice.Name + " FAT12 filesystem (" +
                             (fs.Label.empty() ? "no label" : "label " + fs.Label) + ", serial " +
                             SerialText(fs.Serial) + ")";
    } else {
        // The fill is an ordinary image of the full size, so both cases go through the same write.
        // For 1.44M it is 1,474,560 bytes of 0xF6.
        request.Image.assign(choice.Geometry.TotalBytes(), 0xF6);
        request.SourceName = "the " + choice.Name + " format";
    }
    return WriteImageToDrive(request);
}

}  // namespace tools
