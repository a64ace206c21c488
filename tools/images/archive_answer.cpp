/*
 * Packs the outcome of reading an archive into a flat run of bytes and unpacks it again, taking
 * nothing in those bytes on trust. An answer is a four-byte mark, a kind byte and a body, which is
 * the archive's image for Read and a text for the other kinds. Writer and Reader hold the basic
 * encodings, low byte first, and the encode and decode functions must go through the fields in the
 * same order. One field that fails its check makes the whole answer nullopt.
 */
#include "tools/images/archive_answer.h"

#include <cstring>
#include <set>

namespace tools {
namespace {

constexpr char Mark[4] = {'K', 'A', 'R', '1'};
// In bytes, and checked when reading, before the text is copied.
constexpr std::size_t LongestText = 4096;

class Writer {
public:
    void Bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) { U8(v & 0xFF), U8(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
    // The length goes first, as 32 bits, with no terminator after the text.
    void Text(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        Bytes(s.data(), s.size());
    }
    // Moves the bytes out, so it must be the last call on a Writer.
    std::vector<uint8_t> Done() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& in) : in_(in) {}
    bool Bytes(void* to, std::size_t size) {
        // Compared by subtraction because at_ never passes the end, while at_ + size could
        // overflow.
        if (in_.size() - at_ < size) return false;
        std::memcpy(to, in_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool U8(uint8_t& v) { return Bytes(&v, 1); }
    // A failure can leave the first byte consumed, so a Reader is of no further use once a read
    // has failed.
    bool U16(uint16_t& v) {
        uint8_t lo, hi;
        if (!U8(lo) || !U8(hi)) return false;
        v = static_cast<uint16_t>(lo | hi << 8);
        return true;
    }
    bool U32(uint32_t& v) {
        uint16_t lo, hi;
        if (!U16(lo) || !U16(hi)) return false;
        v = lo | uint32_t{hi} << 16;
        return true;
    }
    // A line of text for the user: no control characters but the mark that
    // stands for the archive's name.
    bool Text(std::string& s) {
        uint32_t size;
        if (!U32(size) || size > LongestText || size > in_.size() - at_) return false;
        s.assign(reinterpret_cast<const char*>(in_.data() + at_), size);
        at_ += size;
        // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative
        // there and be refused as control characters.
        for (const char c : s)
            if ((static_cast<unsigned char>(c) < 0x20 && c != ArchiveNameMark) || c == 0x7F)
                return false;
        return true;
    }
    bool AtEnd() const { return at_ == in_.size(); }
    std::size_t Left() const { return in_.size() - at_; }

private:
    // A reference, so the vector must outlive the Reader.
    const std::vector<uint8_t>& in_;
    std::size_t at_ = 0;
};

// Fills the archive field by field and may leave it half filled when it returns false, so the
// caller must then drop it.
bool DecodeArchive(Reader& in, ArchiveImage& a) {
    uint8_t marks;
    media::Geometry& g = a.Geometry;
    // The geometry is checked before its total is used to judge the size of the image.
    if (!in.Text(a.Format) || a.Format.empty() || !in.U8(marks) || marks > 1 ||
        !in.U16(g.cylinders) || !in.U16(g.heads) || !in.U16(g.sectorsPerTrack) ||
        !in.U16(g.bytesPerSector) || !HoldableGeometry(g))
        return false;
    a.MarksDataErrors = marks == 1;
    uint32_t size;
    // The length must match the geometry and be present in the input before the resize, so a false
    // length cannot claim memory.
    if (!in.U32(size) || size != g.TotalBytes() || size > in.Left()) return false;
    a.Bytes.resize(size);
    if (!in.Bytes(a.Bytes.data(), size)) return false;
    uint32_t count;
    const uint64_t sectors = uint64_t{g.cylinders} * g.heads * g.sectorsPerTrack;
    // A bad sector takes five bytes: two for the cylinder, one each for head, sector and trouble.
    // The product is 64-bit, so a large count cannot wrap past the test.
    if (!in.U32(count) || count > sectors || count * 5ull > in.Left()) return false;
    std::set<uint64_t> seen;
    for (uint32_t i = 0; i < count; ++i) {
        BadSector bad;
        uint8_t trouble;
        // Missing is taken as the highest kind; one added after it would be refused here.
        if (!in.U16(bad.Where.Cylinder) || !in.U8(bad.Where.Head) || !in.U8(bad.Where.Sector) ||
            !in.U8(trouble) || trouble > BadSector::Missing)
            return false;
        if (bad.Where.Cylinder >= g.cylinders || bad.Where.Head >= g.heads ||
            bad.Where.Sector < 1 || bad.Where.Sector > g.sectorsPerTrack)
            return false;
        // One number for each place on the diskette. With 2 heads and 9 sectors, cylinder 0, head
        // 1, sector 9 gives 18 and cylinder 1, head 0, sector 1 gives 19.
        const uint64_t index =
            (uint64_t{bad.Where.Cylinder} * g.heads + bad.Where.Head) * g.sectorsPerTrack +
            bad.Where.Sector;
        // A sector listed twice spoils the whole answer.
        if (!seen.insert(index).second) return false;
        bad.Trouble = static_cast<BadSector::Kind>(trouble);
        a.BadSectors.push_back(bad);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeArchiveAnswer(const ArchiveAnswer& answer) {
    Writer out;
    out.Bytes(Mark, sizeof Mark);
    out.U8(answer.What);
    if (answer.What == ArchiveAnswer::Read) {
        const ArchiveImage& a = answer.Archive;
        out.Text(a.Format);
        out.U8(a.MarksDataErrors ? 1 : 0);
        out.U16(a.Geometry.cylinders);
        out.U16(a.Geometry.heads);
        out.U16(a.Geometry.sectorsPerTrack);
        out.U16(a.Geometry.bytesPerSector);
        out.U32(static_cast<uint32_t>(a.Bytes.size()));
        out.Bytes(a.Bytes.data(), a.Bytes.size());
        out.U32(static_cast<uint32_t>(a.BadSectors.size()));
        for (const BadSector& bad : a.BadSectors) {
            out.U16(bad.Where.Cylinder);
            out.U8(bad.Where.Head);
            out.U8(bad.Where.Sector);
            out.U8(static_cast<uint8_t>(bad.Trouble));
        }
    } else {
        out.Text(answer.Text);
    }
    return out.Done();
}

std::optional<ArchiveAnswer> DecodeArchiveAnswer(const std::vector<uint8_t>& bytes) {
    Reader in(bytes);
    char mark[sizeof Mark];
    uint8_t what;
    if (!in.Bytes(mark, sizeof mark) || std::memcmp(mark, Mark, sizeof Mark) != 0 || !in.U8(what))
        return std::nullopt;
    ArchiveAnswer answer;
    switch (what) {
        case ArchiveAnswer::Read:
            if (!DecodeArchive(in, answer.Archive)) return std::nullopt;
            break;
        case ArchiveAnswer::NotRecognised:
            if (!in.Text(answer.Text)) return std::nullopt;
            break;
        case ArchiveAnswer::Refused:
            // A refusal must give its reason, while the text of NotRecognised may be empty.
            if (!in.Text(answer.Text) || answer.Text.empty()) return std::nullopt;
            break;
        default:
            return std::nullopt;
    }
    // Bytes left over mean that the answer is not what its fields say, so it is refused too.
    if (!in.AtEnd()) return std::nullopt;
    answer.What = static_cast<ArchiveAnswer::Kind>(what);
    return answer;
}

}  // namespace tools
