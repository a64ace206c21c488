#include "tools/selfrestoring/deflate_joiner.h"

#include <zlib.h>

#include <cstring>

#include "tools/output/tool_error.h"

namespace tools {

namespace {

struct StreamBits {
    uint64_t LastBlock = 0;  // the bit where the last block's header starts
    uint64_t End = 0;        // the bit after the last block's end code
    bool Stored = false;     // a block is stored: its bytes start on a byte
};

bool Bit(const uint8_t* bytes, uint64_t at) { return (bytes[at / 8] >> (at % 8)) & 1; }

// A block header: the final mark, then two bits of type, 0 for stored.
bool IsStoredBlock(const uint8_t* stream, uint64_t header) {
    return !Bit(stream, header + 1) && !Bit(stream, header + 2);
}

[[noreturn]] void NotOneStream() {
    throw ToolError(ExitOutput, "the record stream could not be compressed");
}

// zlib inflates the stream once, stopping at every block boundary
// (Z_BLOCK), to tell where its last block starts and where it ends; the
// inflated bytes themselves are not kept.
StreamBits FindStreamBits(const uint8_t* stream, std::size_t size) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) NotOneStream();
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = static_cast<uInt>(size);
    static thread_local uint8_t scratch[32768];
    StreamBits bits;
    bits.Stored = size > 0 && IsStoredBlock(stream, 0);
    for (;;) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        const int rc = inflate(&z, Z_BLOCK);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) {
            inflateEnd(&z);
            NotOneStream();
        }
        // data_type: 128 when inflate stopped between two blocks, plus 64
        // when the block before was the last one; in its low six bits, the
        // bits of the bytes taken that inflate has not used yet.
        if (z.data_type & 128) {
            const uint64_t at = 8 * static_cast<uint64_t>(z.total_in) - (z.data_type & 63);
            if (z.data_type & 64) {
                bits.End = at;
            } else {
                bits.LastBlock = at;
                bits.Stored = bits.Stored || IsStoredBlock(stream, at);
            }
        }
    }
    inflateEnd(&z);
    // Only the last byte's padding may follow the stream.
    if (bits.End == 0 || 8 * static_cast<uint64_t>(size) - bits.End >= 8) NotOneStream();
    return bits;
}

}  // namespace

void DeflateJoiner::Append(const uint8_t* stream, std::size_t size, bool last) {
    if (last && bitCount_ == 0) {  // a stream alone is kept as it is
        bytes_.assign(stream, stream + size);
        bitCount_ = 8 * static_cast<uint64_t>(size);
        return;
    }
    const StreamBits bits = FindStreamBits(stream, size);
    if (bits.Stored && bitCount_ % 8 != 0) AlignWithEmptyStoredBlock();
    const uint64_t start = bitCount_;
    AppendBits(stream, bits.End);
    if (!last) {
        // The first bit of a block header marks the final block.
        const uint64_t mark = start + bits.LastBlock;
        bytes_[mark / 8] &= static_cast<uint8_t>(~(1u << (mark % 8)));
    }
}

// An empty stored block, not the last: its header, the bits up to the next
// byte, and a length of 0 with its complement.
void DeflateJoiner::AlignWithEmptyStoredBlock() {
    const uint8_t header = 0;
    AppendBits(&header, 3);
    bitCount_ = (bitCount_ + 7) / 8 * 8;
    const uint8_t length[] = {0x00, 0x00, 0xFF, 0xFF};
    AppendBits(length, 32);
}

// DEFLATE fills each byte from its lowest bit: a stream appended at a bit
// that is not a byte's first is shifted up by that many bits.
void DeflateJoiner::AppendBits(const uint8_t* bits, uint64_t count) {
    const std::size_t at = bitCount_ / 8;
    const unsigned shift = bitCount_ % 8;
    const std::size_t whole = (count + 7) / 8;
    bitCount_ += count;
    bytes_.resize((bitCount_ + 7) / 8);
    if (shift == 0) {
        std::memcpy(bytes_.data() + at, bits, whole);
    } else {
        for (std::size_t i = 0; i < whole; ++i) {
            bytes_[at + i] |= static_cast<uint8_t>(bits[i] << shift);
            if (at + i + 1 < bytes_.size())
                bytes_[at + i + 1] = static_cast<uint8_t>(bits[i] >> (8 - shift));
        }
    }
    if (const unsigned used = bitCount_ % 8; used != 0)
        bytes_.back() &= static_cast<uint8_t>((1u << used) - 1);
}

}  // namespace tools
