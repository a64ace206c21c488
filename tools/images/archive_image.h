// Diskette archive files (ImageDisk, TeleDisk, CopyQM, APRIDISK, CFI, LDBS and
// the other sector-level formats libdsk reads), recognised by their content.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/images/geometry.h"
#include "tools/images/jail.h"

namespace tools {

struct SectorAddress {
    uint16_t Cylinder = 0;
    uint8_t Head = 0;
    uint8_t Sector = 0;
};

// A sector the archive holds no good data for.
struct BadSector {
    enum Kind { DataError, Missing };
    SectorAddress Where;
    Kind Trouble = Missing;
};

struct ArchiveImage {
    std::string Format;            // "ImageDisk", "TeleDisk (advanced compression)", ...
    bool MarksDataErrors = false;  // whether the format can say a sector was unreadable
    media::Geometry Geometry;      // the layout the archive records
    std::vector<uint8_t> Bytes;    // every sector in cylinder, head, sector order; bad ones zero
    std::vector<BadSector> BadSectors;
};

// Which formats ReadArchiveImage offers the bytes to: those whose mark they
// carry, or CFI, which has no mark of its own (only for bytes that the raw
// image rules do not accept), or the marked ones and then CFI.
enum class ArchiveKinds { Marked, Headerless, MarkedThenHeaderless };

// The archive that `bytes` hold (the file `path`, named in messages), or
// nullopt when no archive format recognises them (they may then be a raw
// image). libdsk reads them in a jailed child process (tools/jail.h), from a
// memory file, and only when they carry a format's mark. Throws
// ToolError(ExitInput) for an archive whose track layout a self-restoring
// file cannot hold (mixed sector sizes, a track with more or other sectors
// than the rest, FM recording), naming the track, or whose sectors cannot be
// read.
//
// Bytes that carry a format's mark but that format's reader rejects as
// damaged, or on which the reader crashes, overruns its limits or answers
// nonsense, give nullopt too, and the reason ("PATH: a damaged ... archive
// (...)") in `damage` (when not null and still empty): a raw image may begin
// with any bytes.
std::optional<ArchiveImage> ReadArchiveImage(const std::vector<uint8_t>& bytes,
                                             const std::string& path, ArchiveKinds kinds,
                                             std::string* damage = nullptr);

// What the jailed child runs: reads the archive at `file` and writes its
// answer (tools/archive_answer.h) to `answerFd`; its texts name the archive
// as ArchiveNameMark.
using ArchiveChild = std::function<void(const std::string& file, int answerFd)>;
inline constexpr char ArchiveNameMark = '\x1F';

// ReadArchiveImage with `child` as the reader, within `limits`; `candidate`
// names the format the damage texts speak of ("" for none). For the tests,
// which give it children that misbehave.
std::optional<ArchiveImage> ReadArchiveInJail(const std::vector<uint8_t>& bytes,
                                              const std::string& path, const ArchiveChild& child,
                                              const std::string& candidate, std::string* damage,
                                              const JailLimits& limits = {});

// The answer the jailed child would give for `bytes`, made in this process
// with no jail: for the fuzzing of libdsk's readers only, never for a file
// kova is given.
std::vector<uint8_t> UnjailedArchiveAnswer(const std::vector<uint8_t>& bytes, ArchiveKinds kinds);

// "C3 H0 S5", as the refusals and notes list sectors.
std::string SectorName(const SectorAddress& where);

}  // namespace tools
