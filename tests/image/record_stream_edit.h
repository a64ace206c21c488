// Damaged copies of a self-restoring file for the restorers' tests: its record
// stream inflated, edited and deflated again, or its header changed.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace testimage {

inline constexpr std::size_t HeaderSize = 42;  // device parameters, checksum, stream length

inline uint32_t StreamLengthAt(const std::string& file, std::size_t imageOffset) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data() + imageOffset + 38);
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The inflated record stream of the image at `imageOffset`.
inline std::string RecordsOf(const std::string& file, std::size_t imageOffset) {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) throw std::runtime_error("inflateInit2");
    std::string in = file.substr(imageOffset + HeaderSize, StreamLengthAt(file, imageOffset));
    zs.next_in = reinterpret_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    std::string out;
    char buffer[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - zs.avail_out);
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("the record stream does not inflate");
    return out;
}

// A copy of `file` whose image carries `records` as its stream.
inline std::string WithRecords(const std::string& file, std::size_t imageOffset,
                               const std::string& records) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&zs, records.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(records.data()));
    zs.avail_in = static_cast<uInt>(records.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    const std::size_t streamEnd = imageOffset + HeaderSize + StreamLengthAt(file, imageOffset);
    std::string copy = file.substr(0, imageOffset + 38);
    for (int i = 0; i < 4; ++i) copy += static_cast<char>(out.size() >> (8 * i));
    return copy + out + file.substr(streamEnd);
}

// Offsets inside a record stream: the message table's count, the label
// record's count, and the first byte of the label record's text `index`.
inline std::size_t MessageCountAt() { return 1 + 4; }
inline std::size_t LabelRecordAt(const std::string& records) {
    const auto* p = reinterpret_cast<const uint8_t*>(records.data() + 1);
    const uint32_t length =
        uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    std::size_t at = 1 + 4 + length;
    while (records[at] == '\0') ++at;  // padding records
    return at;
}
inline std::size_t LabelCountAt(const std::string& records) { return LabelRecordAt(records) + 5; }
inline std::size_t LabelTextAt(const std::string& records, int index) {
    std::size_t at = LabelCountAt(records) + 4;
    for (int i = 0; i < index; ++i) at = records.find('\0', at) + 1;
    return at;
}

inline void PutU32(std::string& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace testimage
