/*
 * Rewrites an ImageDisk file so that the sectors listed as bad carry that fact in their records. A
 * bounds-checked cursor walks the input once: text header, then for each track its header, sector
 * numbers, optional maps and one record per sector. The output is put together from the input
 * ranges between cursor positions, so whatever is not marked is copied byte for byte. Marked
 * records are counted, and the count must equal the number of distinct bad addresses at the end.
 */
#include "tools/images/imagedisk_marks.h"

#include <map>
#include <tuple>

#include "tools/output/tool_error.h"

namespace tools {
namespace {

// ImageDisk's sector record types: 0 no data; odd ones a whole sector,
// even ones one byte the sector is filled with; 5 to 8 the same as 1 to 4
// with a data error.
constexpr uint8_t Unavailable = 0x00;
constexpr uint8_t LastRecordType = 0x08;
constexpr uint8_t DataErrorOffset = 4;
constexpr uint8_t CylinderMapFlag = 0x80, HeadMapFlag = 0x40;
constexpr uint8_t SizeTableCode = 0xFF;

[[noreturn]] void Unexpected(const char* why) {
    throw ToolError(ExitOutput,
                    std::string("cannot mark the bad sectors in the ImageDisk file: ") + why);
}

using Address = std::tuple<unsigned, unsigned, unsigned>;  // cylinder, head, sector

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool AtEnd() const { return at_ == bytes_.size(); }
    std::size_t At() const { return at_; }
    uint8_t Byte() {
        if (at_ >= bytes_.size()) Unexpected("it ends inside a track");
        return bytes_[at_++];
    }
    void Skip(std::size_t count) {
        // Subtracting from the size cannot wrap, because at_ never passes the end; at_ + count is
        // formed only once it is known to fit.
        if (bytes_.size() - at_ < count) Unexpected("it ends inside a track");
        at_ += count;
    }

private:
    // A reference, so the vector must outlive the reader.
    const std::vector<uint8_t>& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<uint8_t> MarkImageDiskSectors(const std::vector<uint8_t>& file,
                                          const std::vector<BadSector>& bad) {
    // Keyed by address: of two entries for one sector the later one wins, and marks.size() counts
    // it once.
    std::map<Address, BadSector::Kind> marks;
    for (const BadSector& b : bad)
        marks[{b.Where.Cylinder, b.Where.Head, b.Where.Sector}] = b.Trouble;

    Reader in(file);
    while (in.Byte() != 0x1A) {
    }  // the text header ends with an end-of-file mark
    // The reader stands one past the mark, so the header is copied with it.
    std::vector<uint8_t> out(file.begin(), file.begin() + in.At());
    std::size_t marked = 0;
    while (!in.AtEnd()) {
        const std::size_t trackStart = in.At();
        in.Skip(1);  // the mode
        const unsigned cylinder = in.Byte();
        const uint8_t headByte = in.Byte();
        const unsigned count = in.Byte();
        const uint8_t sizeCode = in.Byte();
        if (sizeCode == SizeTableCode || sizeCode > 6) Unexpected("a track of mixed sector sizes");
        const std::size_t numbersAt = in.At();
        in.Skip(count);
        if (headByte & CylinderMapFlag) in.Skip(count);
        if (headByte & HeadMapFlag) in.Skip(count);
        out.insert(out.end(), file.begin() + trackStart, file.begin() + in.At());
        // Code 2 gives 128 << 2 = 512 bytes; the largest code accepted, 6, gives 8192.
        const std::size_t sectorBytes = std::size_t{128} << sizeCode;
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t recordStart = in.At();
            const uint8_t type = in.Byte();
            if (type > LastRecordType) Unexpected("a sector record of an unknown type");
            in.Skip(type == Unavailable ? 0 : type % 2 ? sectorBytes : 1);
            // The mask drops the two map flags from the head. The address comes from the track
            // header, not from the maps skipped above.
            const auto mark = marks.find({cylinder, headByte & 0x0Fu, file[numbersAt + i]});
            // Records with no data or already with a data error (5 to 8) stay as they are and are
            // not counted in marked.
            if (mark == marks.end() || type == Unavailable || type > DataErrorOffset) {
                out.insert(out.end(), file.begin() + recordStart, file.begin() + in.At());
                continue;
            }
            ++marked;
            if (mark->second == BadSector::Missing) {
                // The type byte stands alone: the old record's data bytes are dropped, so the file
                // gets shorter.
                out.push_back(Unavailable);
                continue;
            }
            // Adding 4 keeps the type odd or even, and so the length of what follows: a filled
            // sector of type 2 becomes 6 and keeps its one byte.
            out.push_back(static_cast<uint8_t>(type + DataErrorOffset));
            out.insert(out.end(), file.begin() + recordStart + 1, file.begin() + in.At());
        }
    }
    if (marked != marks.size()) Unexpected("a bad sector is not in it");
    return out;
}

}  // namespace tools
