// Little-endian field access for byte-packed packets and headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace encoding {

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened before its shift, since a top byte of 80h or more shifted by 24 as an int
// would reach the sign bit.
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(uint8_t* p, uint32_t v) {
    // Lowest byte first: 12345678h goes out as 78 56 34 12.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Sequential writer over a caller's buffer; the caller sizes the buffer.
class ByteWriter {
public:
    explicit ByteWriter(uint8_t* out) : out_(out) {}
    void U8(uint8_t v) { out_[pos_++] = v; }
    void U16(uint16_t v) {
        // Fields are packed without alignment: U8, U16 and U32 in turn leave Position at 7.
        PutU16(out_ + pos_, v);
        pos_ += 2;
    }
    void U32(uint32_t v) {
        PutU32(out_ + pos_, v);
        pos_ += 4;
    }
    std::size_t Position() const { return pos_; }

private:
    uint8_t* out_;
    std::size_t pos_ = 0;
};

// Sequential reader over a caller's buffer.
class ByteReader {
public:
    // Holds the pointer but no length, so the caller must make sure the buffer has the bytes for
    // each read and outlives the reader.
    explicit ByteReader(const uint8_t* in) : in_(in) {}
    uint8_t U8() { return in_[pos_++]; }
    uint16_t U16() {
        uint16_t v = GetU16(in_ + pos_);
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        uint32_t v = GetU32(in_ + pos_);
        pos_ += 4;
        return v;
    }
    std::size_t Position() const { return pos_; }

private:
    const uint8_t* in_;
    std::size_t pos_ = 0;
};

}  // namespace encoding
