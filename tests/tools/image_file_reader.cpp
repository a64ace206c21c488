/*
 * Takes a self-restoring file apart in stages, each working on the result of the one before.
 * ParseKovaFile finds the slot, follows its image offset to the 42-byte header and splits the rest
 * into stream and trailer; InflateRaw decodes a raw stream, and WalkRecords splits decoded data
 * into texts and sector data. Crc16Teledisk stands apart and computes the kind of checksum the
 * header stores. The functions share no state, and they report failure through a return value or
 * an error text.
 */
#include "tests/tools/image_file_reader.h"

#include <zlib.h>

#include <algorithm>

namespace kovatest {

uint16_t Crc16Teledisk(const uint8_t* data, std::size_t size) {
    uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The byte enters at the top, where the loop tests bit 15. For the single byte 0x01 the
        // value is 0x0100, seven shifts make it 0x8000, and the eighth drops that bit and leaves
        // 0xA097. Empty input gives 0.
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0xA097)
                                 : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

// On failure `file` keeps what was filled in before the problem was met, so its fields count only
// when the result is true.
bool ParseKovaFile(const std::vector<uint8_t>& bytes, KovaFile& file, std::string& why) {
    static const uint8_t marker[16] = {'K', 'O', 'V', 'A', '.', 'S', 'L',  'O',
                                       'T', '.', '3', '.', '0', '5', 0x1a, 0xe5};
    file.Bytes = bytes;
    const auto hit = std::search(bytes.begin(), bytes.end(), marker, marker + 16);
    if (hit == bytes.end()) return why = "no slot marker", false;
    file.SlotOffset = static_cast<std::size_t>(hit - bytes.begin());
    // The search goes on one byte after the first hit; a second marker would leave it open which
    // slot is meant.
    if (std::search(hit + 1, bytes.end(), marker, marker + 16) != bytes.end())
        return why = "two slot markers", false;
    file.ImageOffset = U32(bytes.data() + file.SlotOffset + 16);
    file.BaseOffset = U32(bytes.data() + file.SlotOffset + 20);
    // The sum is made in 64 bits. In 32 bits an offset of 0xFFFFFFF0 plus 42 would wrap to 26 and
    // pass.
    if (uint64_t{file.ImageOffset} + 42 > bytes.size()) return why = "no header", false;
    const uint8_t* header = bytes.data() + file.ImageOffset;
    file.StoredChecksum = U16(header + 36);
    file.StreamLength = U32(header + 38);
    const uint64_t end = uint64_t{file.ImageOffset} + 42 + file.StreamLength;
    if (end > bytes.size()) return why = "stream beyond the file", false;
    file.Stream.assign(bytes.begin() + file.ImageOffset + 42,
                       bytes.begin() + static_cast<long>(end));
    file.Trailer.assign(bytes.begin() + static_cast<long>(end), bytes.end());
    return true;
}

bool InflateRaw(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out) {
    z_stream zs{};
    // Negative window bits tell zlib that the data have no zlib header or checksum; 15 allows the
    // full window of 32,768 bytes.
    if (inflateInit2(&zs, -15) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(stream.data());
    zs.avail_in = static_cast<uInt>(stream.size());
    std::vector<uint8_t> buffer(65536);
    out.clear();
    int rc = Z_OK;
    // A stream that is cut off ends the loop too, since inflate returns Z_BUF_ERROR once it can
    // make no progress. Only Z_STREAM_END counts as success, but `out` keeps what was decoded.
    do {
        zs.next_out = buffer.data();
        zs.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - zs.avail_out));
    } while (rc == Z_OK);
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

namespace {

bool ReadTexts(const std::vector<uint8_t>& s, std::size_t& p, std::vector<std::string>& texts,
               bool lastWhole, std::string& error) {
    if (p + 8 > s.size()) return error = "record header cut off", false;
    // With the type byte at 32,759 the header ends at 32,767 and passes; at 32,760 it would end at
    // 32,768, in the next block.
    if ((p - 1) / 32768 != (p + 7) / 32768)  // type byte at p - 1, count ends at p + 7
        return error = "record header across a 32,768-byte boundary at " + std::to_string(p - 1),
               false;
    const uint32_t length = U32(s.data() + p);
    const uint32_t count = U32(s.data() + p + 4);
    p += 8;
    // The length includes the 4 bytes of the count, so the texts themselves take length - 4.
    if (length < 4 || p + length - 4 > s.size()) return error = "record texts cut off", false;
    const std::string block(s.begin() + static_cast<long>(p),
                            s.begin() + static_cast<long>(p + length - 4));
    p += length - 4;
    std::size_t start = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The last label text may contain zero bytes, so it runs to the end of the block, less its
        // closing NUL.
        if (lastWhole && i + 1 == count) {
            if (block.empty() || block.back() != '\0') return error = "last text not ended", false;
            texts.push_back(block.substr(start, block.size() - 1 - start));
            break;
        }
        const std::size_t nul = block.find('\0', start);
        if (nul == std::string::npos) return error = "fewer NULs than texts", false;
        texts.push_back(block.substr(start, nul - start));
        start = nul + 1;
    }
    return true;
}

}  // namespace

RecordWalk WalkRecords(const std::vector<uint8_t>& s) {
    RecordWalk walk;
    std::size_t p = 0;
    int expected = 0;  // 0: 128, 1: 2, 2: 255
    while (p < s.size()) {
        const uint8_t type = s[p];
        if (type == 0) {
            ++walk.PaddingBytes;
            ++p;
            continue;
        }
        static const uint8_t order[] = {128, 2, 255};
        if (expected > 2 || type != order[expected]) {
            walk.Error = "record type " + std::to_string(type) + " at " + std::to_string(p);
            return walk;
        }
        walk.RecordStarts.push_back(p);
        ++p;
        // The sector data record has no length field: all that follows its type byte is data.
        if (type == 255) {
            walk.SectorData.assign(s.begin() + static_cast<long>(p), s.end());
            return walk;
        }
        if (!ReadTexts(s, p, type == 128 ? walk.Messages : walk.Label, type == 2, walk.Error))
            return walk;
        ++expected;
    }
    walk.Error = "no sector data record";
    return walk;
}

}  // namespace kovatest
