/*
 * Reads a diskette archive with libdsk in a child process and turns it into one flat sector image.
 * ReadArchiveImage picks candidate formats from the leading bytes, and ReadArchiveInJail puts the
 * bytes in a memory file and runs the child on it. There ParseArchive tries the drivers in turn,
 * and for the first that opens ReadOpenArchive settles a common layout and copies the sectors. The
 * result comes back only as an encoded ArchiveAnswer, which the parent decodes into an image, a
 * thrown refusal, or nullopt with a damage text.
 */
#include "tools/images/archive_image.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "posix/write_all.h"
#include "tools/images/archive_answer.h"
#include "tools/images/jail.h"
#include "tools/images/libdsk_glue.h"
#include "tools/output/file_io.h"
#include "tools/output/memory_file.h"
#include "tools/output/tool_error.h"

namespace tools {
namespace {

// The libdsk drivers of sector-level diskette archives that carry a mark of
// their own, in libdsk's order of detection. Left out: the drivers for drives
// (floppy, remote), directories (rcpmfs), hard disks and emulator images
// without a mark (myz80, simh, nanowasp, logical, jv3, ydsk), and raw images,
// which kova reads itself.
struct ArchiveFormat {
    const char* Driver;
    const char* Name;
    bool MarksDataErrors;
    // SAP's text begins at the second byte of the file, hence its offset of 1.
    std::size_t MarkOffset;  // where the format's mark begins
    // Two places because TeleDisk has two spellings. A place left unused is an empty view, which
    // CandidateFormats must skip, since a mark of no length would match every file.
    std::array<std::string_view, 2> Marks;
};

// ParseArchive tries the formats in this order and stops at the first driver that opens the file,
// so moving a row can change which format wins and whose damage text is kept.
constexpr ArchiveFormat MarkedFormats[] = {
    {"dsk", "CPCEMU DSK", true, 0, {"MV - CPC"}},
    {"edsk", "extended CPCEMU DSK", true, 0, {"EXTENDED"}},
    {"apridisk", "APRIDISK", false, 0, {"ACT Apricot disk image"}},
    {"copyqm", "CopyQM", false, 0, {"CQ"}},
    {"tele", "TeleDisk", true, 0, {"TD", "td"}},
    {"ldbs", "LibDsk block store (LDBS)", true, 0, {"LBS"}},
    {"sap", "SAP", false, 1, {"SYSTEME D'ARCHIVAGE PUKALL"}},
    {"qrst", "Quick Release Sector Transfer", false, 0, {"QRST"}},
    {"imd", "ImageDisk", true, 0, {"IMD "}},
};
// Kept out of the table so that it is tried only where FormatsFor adds it. Its driver name also
// serves ParseArchive and ReadArchiveImage as the test for a format without a mark.
constexpr ArchiveFormat HeaderlessFormat = {"cfi", "CFI", false, 0, {}};

std::string TrackName(unsigned cylinder, unsigned head) {
    return "cylinder " + std::to_string(cylinder) + " head " + std::to_string(head);
}

// Cylinder and Head say where the track was found; each entry of Ids carries a cylinder and head
// of its own, which CommonGeometry compares with them.
struct TrackIds {
    unsigned Cylinder = 0, Head = 0;
    std::vector<DSK_FORMAT> Ids;
};

// The sector IDs of every track the archive holds, head 0 and 1 of
// cylinders 0 to 255.
std::vector<TrackIds> ReadTrackIds(DSK_PDRIVER drive, DSK_GEOMETRY scan) {
    // The probed geometry may cover fewer tracks than the archive holds, so this copy is widened
    // to the whole range scanned. Cylinder 255 is included so that a 256-cylinder archive is
    // refused later and not silently cut short.
    scan.dg_cylinders = 256;
    scan.dg_heads = 2;
    std::vector<TrackIds> tracks;
    for (unsigned c = 0; c < 256; ++c) {
        for (unsigned h = 0; h < 2; ++h) {
            dsk_psect_t count = 0;
            DSK_FORMAT* ids = nullptr;
            const dsk_err_t error = dsk_ptrackids(drive, &scan, c, h, &count, &ids);
            // A track that cannot be read or has no sectors is left out without an error. If it
            // lies inside the final layout, ReadOpenArchive lists all its sectors as missing; if
            // it lies after the last track found, it does not count towards the layout.
            if (error == DSK_ERR_OK && count > 0 && ids)
                tracks.push_back({c, h, std::vector<DSK_FORMAT>(ids, ids + count)});
            // libdsk allocates the array and the caller owns it. It is released after the copy
            // above, also when the track was skipped.
            if (ids) dsk_free(ids);
        }
    }
    return tracks;
}

// The map runs in ascending order and only a strictly higher count replaces the best, so the
// smallest value wins a tie: {9: 2 times, 10: 2 times} gives 9. An empty map gives T's zero value.
template <typename T>
T MostCommon(const std::map<T, unsigned>& counts) {
    T best{};
    unsigned seen = 0;
    for (const auto& [value, times] : counts)
        if (times > seen) best = value, seen = times;
    return best;
}

// Thrown in the child, the error does not cross the process boundary itself: ParseArchive catches
// it and sends its text as a Refused answer.
[[noreturn]] void Unholdable(const std::string& path, const std::string& format,
                             const std::string& why) {
    throw ToolError(ExitInput, path + ": this " + format +
                                   " archive cannot go into a self-restoring file: " + why);
}

// The common layout of all tracks; refuses a track that a self-restoring
// file, which holds one sector count and size for the whole diskette, cannot
// hold. Sectors absent from a track are missing sectors, not a refusal.
media::Geometry CommonGeometry(const std::vector<TrackIds>& tracks, const std::string& path,
                               const std::string& format) {
    if (tracks.empty()) Unholdable(path, format, "it holds no sectors");
    // Sizes are counted once per sector, sector counts once per track. With 79 tracks of 9 sectors
    // and one of 8, the common count is 9 and the short track merely lacks a sector.
    std::map<std::size_t, unsigned> sizes;
    std::map<std::size_t, unsigned> counts;
    unsigned lastCylinder = 0, heads = 1;
    for (const TrackIds& t : tracks) {
        for (const DSK_FORMAT& id : t.Ids) ++sizes[id.fmt_secsize];
        ++counts[t.Ids.size()];
        lastCylinder = std::max(lastCylinder, t.Cylinder);
        if (t.Head == 1) heads = 2;
    }
    const std::size_t size = MostCommon(sizes);
    const std::size_t sectors = MostCommon(counts);
    for (const TrackIds& t : tracks) {
        const std::string track = TrackName(t.Cylinder, t.Head);
        std::set<unsigned> numbers;
        for (const DSK_FORMAT& id : t.Ids) {
            if (id.fmt_secsize != size)
                Unholdable(path, format,
                           track + " holds a sector of " + std::to_string(id.fmt_secsize) +
                               " bytes, the other tracks sectors of " + std::to_string(size));
            // Together with the check for duplicates below, this also refuses a track with too
            // many sectors: ten distinct numbers cannot all lie in 1 to 9.
            if (id.fmt_sector < 1 || id.fmt_sector > sectors)
                Unholdable(path, format,
                           track + " holds sector " + std::to_string(id.fmt_sector) +
                               ", the other tracks sectors 1 to " + std::to_string(sectors));
            if (!numbers.insert(id.fmt_sector).second)
                Unholdable(path, format,
                           track + " holds sector " + std::to_string(id.fmt_sector) + " twice");
            // The flat image stores a sector by its place alone, so an ID that names another
            // cylinder or head would be lost.
            if (id.fmt_cylinder != t.Cylinder || id.fmt_head != t.Head)
                Unholdable(
                    path, format,
                    track + " holds a sector marked as " + TrackName(id.fmt_cylinder, id.fmt_head));
        }
    }
    // The values are clamped before the casts so that a large one cannot wrap into a plausible
    // one: 66048 bytes would become 512, but clamped to 65535 it stays outside the limits the
    // message below states. The message prints the unclamped numbers.
    media::Geometry g;
    g.cylinders = static_cast<uint16_t>(std::min<unsigned>(lastCylinder + 1, 65535));
    g.heads = static_cast<uint16_t>(heads);
    g.sectorsPerTrack = static_cast<uint16_t>(std::min<std::size_t>(sectors, 65535));
    g.bytesPerSector = static_cast<uint16_t>(std::min<std::size_t>(size, 65535));
    if (!HoldableGeometry(g))
        Unholdable(path, format,
                   "its layout of " + std::to_string(lastCylinder + 1) + " cylinders, " +
                       std::to_string(heads) + " heads, " + std::to_string(sectors) +
                       " sectors of " + std::to_string(size) +
                       " bytes is beyond a diskette's (1-255 cylinders, 1-63 sectors of "
                       "128-4096 bytes)");
    return g;
}

ArchiveImage ReadOpenArchive(DSK_PDRIVER drive, const ArchiveFormat& format,
                             const std::string& path) {
    ArchiveImage archive;
    archive.Format = format.Name;
    archive.MarksDataErrors = format.MarksDataErrors;
    // The name is completed before the first possible refusal, so that every message speaks of the
    // compressed variant. A null name leaves it as it is.
    if (const char* compression = dsk_compname(drive)) {
        if (std::strcmp(compression, "tdlzh") == 0) archive.Format += " (advanced compression)";
        else if (std::strcmp(compression, "sq") == 0) archive.Format += " (squeezed)";
    }

    // When the probe fails, the 1.44 MB standard format stands in, so that the track scan still
    // has a recording mode and data rate to work with. The cylinder and head counts do not matter
    // here, as the scan sets its own.
    DSK_GEOMETRY probed{};
    if (dsk_getgeom(drive, &probed) != DSK_ERR_OK)
        dg_stdformat(&probed, FMT_1440K, nullptr, nullptr);
    if ((probed.dg_fm & RECMODE_MASK) == RECMODE_FM)
        Unholdable(path, archive.Format,
                   "it is recorded in FM (single density), which the restorers do not write");

    const std::vector<TrackIds> tracks = ReadTrackIds(drive, probed);
    const media::Geometry g = CommonGeometry(tracks, path, archive.Format);
    archive.Geometry = g;

    // Sectors are read with the layout just checked, not the probed one, because the buffer below
    // is sized and stepped by it. Only the data rate is carried over from the probe.
    DSK_GEOMETRY read = LibdskGeometry(g);
    read.dg_datarate = probed.dg_datarate;
    std::map<std::pair<unsigned, unsigned>, std::set<unsigned>> present;
    for (const TrackIds& t : tracks)
        for (const DSK_FORMAT& id : t.Ids) present[{t.Cylinder, t.Head}].insert(id.fmt_sector);

    // Everything starts as zero, so a missing sector needs no write. The inner loop moves `out` on
    // for every sector, also after a `continue`, which keeps later ones in place: with 2 heads and
    // 9 sectors of 512 bytes, C1 H0 S1 begins at 1 * 2 * 9 * 512 = 9216.
    archive.Bytes.assign(g.TotalBytes(), 0);
    uint8_t* out = archive.Bytes.data();
    for (unsigned c = 0; c < g.cylinders; ++c) {
        for (unsigned h = 0; h < g.heads; ++h) {
            // Indexing creates an empty set for a track the scan left out, and so each of its
            // sectors is recorded as missing.
            const auto& numbers = present[{c, h}];
            for (unsigned s = 1; s <= g.sectorsPerTrack; ++s, out += g.bytesPerSector) {
                const SectorAddress where{static_cast<uint16_t>(c), static_cast<uint8_t>(h),
                                          static_cast<uint8_t>(s)};
                if (!numbers.count(s)) {
                    archive.BadSectors.push_back({where, BadSector::Missing});
                    continue;
                }
                const dsk_err_t error = dsk_pread(drive, &read, out, c, h, s);
                if (error == DSK_ERR_OK) continue;
                // A failed read may have left part of a sector in the buffer, while ArchiveImage
                // promises zeros for bad ones.
                std::memset(out, 0, g.bytesPerSector);
                // Only errors about this one sector become entries in BadSectors. Any other error
                // gives up the whole archive, as the remaining reads could not be relied on.
                if (error == DSK_ERR_DATAERR)
                    archive.BadSectors.push_back({where, BadSector::DataError});
                else if (error == DSK_ERR_NODATA || error == DSK_ERR_NOADDR)
                    archive.BadSectors.push_back({where, BadSector::Missing});
                else
                    throw ToolError(ExitInput, "cannot read " + SectorName(where) + " of the " +
                                                   archive.Format + " archive " + path + ": " +
                                                   LibdskText(error));
            }
        }
    }
    return archive;
}

// The formats whose mark `bytes` carry, in libdsk's order; all of them for
// a file squeezed as a whole, which libdsk unpacks before it looks.
std::vector<ArchiveFormat> CandidateFormats(const std::vector<uint8_t>& bytes) {
    // The length is compared first, so a short file is never read past its end: SAP's 26
    // characters at offset 1 need at least 27 bytes.
    const auto at = [&](std::size_t offset, std::string_view mark) {
        return bytes.size() >= offset + mark.size() &&
               std::memcmp(bytes.data() + offset, mark.data(), mark.size()) == 0;
    };
    const bool squeezed = at(0, "\x76\xFF");
    std::vector<ArchiveFormat> formats;
    for (const ArchiveFormat& format : MarkedFormats) {
        bool marked = false;
        for (const std::string_view mark : format.Marks)
            if (!mark.empty() && at(format.MarkOffset, mark)) marked = true;
        if (marked || squeezed) formats.push_back(format);
    }
    return formats;
}

// Runs in the jailed child: the archive at `file` (named `path` in
// messages), offered to each of `formats` in turn.
ArchiveAnswer ParseArchive(const std::string& file, const std::string& path,
                           const std::vector<ArchiveFormat>& formats) {
    SilenceLibdsk();
    ArchiveAnswer answer;
    // The try encloses the whole loop: an archive that opens but is refused ends the search, and
    // no later format is offered the file.
    try {
        for (const ArchiveFormat& format : formats) {
            LibdskDrive drive;
            const dsk_err_t error = dsk_open(drive.Address(), file.c_str(), format.Driver, nullptr);
            if (error == DSK_ERR_OK) {
                // Set before the read, which may throw; the handler below then replaces it with
                // Refused, and Archive stays empty.
                answer.What = ArchiveAnswer::Read;
                answer.Archive = ReadOpenArchive(drive.Get(), format, path);
                return answer;
            }
            // A driver that knows the file by its mark but cannot read it. libdsk
            // says "system error" for a file that ends early, with a stale errno.
            // CFI has no mark: its reader failing says only that the bytes are no CFI.
            const bool marked = std::string_view(format.Driver) != HeaderlessFormat.Driver;
            // The first damage seen is kept and the search goes on, since a later driver may still
            // open the file. If every driver answers DSK_ERR_NOTME, Text stays empty and the
            // answer is a plain NotRecognised.
            if (error != DSK_ERR_NOTME && marked && answer.Text.empty())
                answer.Text = path + ": a damaged " +
                              (error == DSK_ERR_COMPRESS ? std::string("compressed")
                                                         : std::string(format.Name)) +
                              " archive (" +
                              (error == DSK_ERR_SYSERR ? "it ends early or cannot be read"
                                                       : LibdskText(error)) +
                              ")";
        }
    } catch (const ToolError& error) {
        answer.What = ArchiveAnswer::Refused;
        answer.Text = error.what();
    }
    return answer;
}

}  // namespace

std::string SectorName(const SectorAddress& where) {
    return "C" + std::to_string(where.Cylinder) + " H" + std::to_string(where.Head) + " S" +
           std::to_string(where.Sector);
}

namespace {

// The child's texts name the archive by ArchiveNameMark: the parent puts in
// the name, which the child's answer could not carry unchecked.
std::string NamedIn(const std::string& text, const std::string& path) {
    // One pass over the text, so a path that itself contains the mark character is not expanded
    // again.
    std::string named;
    for (const char c : text) c == ArchiveNameMark ? named += path : named += c;
    return named;
}

// "5", "1.5".
std::string SecondsText(std::chrono::milliseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(time.count()) / 1000);
    return text;
}

}  // namespace

std::optional<ArchiveImage> ReadArchiveInJail(const std::vector<uint8_t>& bytes,
                                              const std::string& path, const ArchiveChild& child,
                                              const std::string& candidate, std::string* damage,
                                              const JailLimits& limits) {
    // This object lives until the function returns, which keeps the name and the descriptor valid
    // for as long as the child reads.
    const MemoryFile input("kova-archive", bytes.data(), bytes.size());
    const std::string file = input.Path();
    const JailOutcome outcome =
        RunInJail([&](int answerFd) { child(file, answerFd); }, {input.Fd()}, limits);
    std::optional<ArchiveAnswer> answer;
    // `answer` stays empty both when the child gave none and when its bytes did not decode; the
    // chain of reasons below tells the two apart by outcome.End.
    if (outcome.End == JailOutcome::Answered) answer = DecodeArchiveAnswer(outcome.Answer);
    if (answer) answer->Text = NamedIn(answer->Text, path);
    if (answer && answer->What == ArchiveAnswer::Read) return std::move(answer->Archive);
    if (answer && answer->What == ArchiveAnswer::Refused) throw ToolError(ExitInput, answer->Text);

    std::string why;
    if (answer) why = answer->Text;  // NotRecognised: "" or the damage a marked format saw
    else if (outcome.End == JailOutcome::Answered)
        why = "its reader gave an answer that makes no sense";
    else if (outcome.End == JailOutcome::Crashed)
        why = "its reader crashed on it, signal " + std::to_string(outcome.Signal);
    else if (outcome.End == JailOutcome::OutOfTime)
        why = "its reader was still at it after " + SecondsText(limits.Deadline) + " seconds";
    else if (outcome.End == JailOutcome::OutOfLimits)
        why = "its reader went beyond its limits of time, memory or file size";
    else why = "its reader failed on it";
    // The child's own text already has the path and the word "damaged", so only failures of the
    // child itself are wrapped here: "PATH: a damaged TeleDisk archive (its reader was still at it
    // after 5 seconds)".
    if (!answer)
        why = path + ": a damaged " + (candidate.empty() ? "" : candidate + " ") + "archive (" +
              why + ")";
    // An earlier text in `damage` is kept. `why` may be empty, which leaves `damage` empty and
    // tells the caller that no format claimed the bytes.
    if (damage && damage->empty()) *damage = why;
    return std::nullopt;
}

namespace {

// CFI has to come last: it is then tried only after the marked formats, and ReadArchiveImage looks
// for it at the back. The list can be empty only for ArchiveKinds::Marked.
std::vector<ArchiveFormat> FormatsFor(const std::vector<uint8_t>& bytes, ArchiveKinds kinds) {
    if (kinds == ArchiveKinds::Headerless) return {HeaderlessFormat};
    std::vector<ArchiveFormat> formats = CandidateFormats(bytes);
    if (kinds == ArchiveKinds::MarkedThenHeaderless) formats.push_back(HeaderlessFormat);
    return formats;
}

}  // namespace

std::optional<ArchiveImage> ReadArchiveImage(const std::vector<uint8_t>& bytes,
                                             const std::string& path, ArchiveKinds kinds,
                                             std::string* damage) {
    const std::vector<ArchiveFormat> formats = FormatsFor(bytes, kinds);
    // Without a candidate no child is started, which also makes the call to back() below valid.
    if (formats.empty()) return std::nullopt;
    // The format a damage text names: the one marked, or CFI alone.
    const std::size_t marked =
        formats.size() - (std::string_view(formats.back().Driver) == HeaderlessFormat.Driver);
    // The comparison above subtracts 1 when CFI is last. TeleDisk then CFI gives 2 - 1 = 1 and
    // names TeleDisk; CFI alone gives 0 but has size 1 and names CFI; a squeezed file has all nine
    // marked formats, so no name is given.
    const std::string candidate = marked == 1           ? formats[0].Name
                                  : formats.size() == 1 ? formats[0].Name
                                                        : "";
    // Runs in the child. The captured `formats` outlives it, because ReadArchiveInJail returns
    // only after the child has ended.
    const ArchiveChild child = [&](const std::string& file, int answerFd) {
        const std::vector<uint8_t> answer =
            EncodeArchiveAnswer(ParseArchive(file, std::string(1, ArchiveNameMark), formats));
        // _Exit leaves at once, without running exit handlers or flushing stdio buffers that the
        // child may have inherited from the parent.
        if (!posix::WriteAll(answerFd, answer.data(), answer.size())) std::_Exit(1);
    };
    return ReadArchiveInJail(bytes, path, child, candidate, damage);
}

// Uses the same format choice and parser as the child. With no candidate it encodes a default
// answer, NotRecognised with no text, so the caller gets an encoded answer in that case too.
std::vector<uint8_t> UnjailedArchiveAnswer(const std::vector<uint8_t>& bytes, ArchiveKinds kinds) {
    const std::vector<ArchiveFormat> formats = FormatsFor(bytes, kinds);
    if (formats.empty()) return EncodeArchiveAnswer({});
    const MemoryFile input("kova-archive", bytes.data(), bytes.size());
    return EncodeArchiveAnswer(
        ParseArchive(input.Path(), std::string(1, ArchiveNameMark), formats));
}

}  // namespace tools
