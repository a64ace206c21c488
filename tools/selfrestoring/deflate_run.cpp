#include "tools/selfrestoring/deflate_run.h"

#include <algorithm>
#include <array>

namespace tools {

namespace {

// DEFLATE's bits, each byte filled from its lowest bit.
class BitWriter {
public:
    void Put(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i, ++bits_) {
            if (bits_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (bits_ % 8));
        }
    }
    // A Huffman code goes out from its highest bit.
    void PutCode(uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) Put((code >> i) & 1, 1);
    }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    uint64_t bits_ = 0;
};

constexpr unsigned EndOfBlock = 256;
constexpr unsigned Copy258 = 285;  // a length of 258, no extra bits
constexpr unsigned LiteralLengthCodes = 286;
constexpr unsigned DistanceCodes = 2;  // distance 1 (and an unused one)

// The length symbol for a copy of 3..257 bytes and its extra bits.
struct LengthSymbol {
    unsigned Symbol, ExtraBits, Extra;
};
LengthSymbol LengthOf(unsigned length) {
    static constexpr std::array<unsigned short, 29> Base = {
        3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::array<unsigned char, 29> Bits = {
        0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    unsigned i = 0;
    while (i + 1 < Base.size() && Base[i + 1] <= length) ++i;
    return {257 + i, Bits[i], length - Base[i]};
}

// Canonical codes from code lengths (RFC 1951, 3.2.2).
template <std::size_t N>
std::array<uint32_t, N> CodesOf(const std::array<uint8_t, N>& lengths) {
    std::array<unsigned, 16> count{};
    for (const uint8_t l : lengths) ++count[l];
    count[0] = 0;
    std::array<uint32_t, 16> next{};
    uint32_t code = 0;
    for (unsigned bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::array<uint32_t, N> codes{};
    for (std::size_t i = 0; i < N; ++i)
        if (lengths[i]) codes[i] = next[lengths[i]]++;
    return codes;
}

using CodeLengths = std::array<uint8_t, LiteralLengthCodes + DistanceCodes>;

// One code length in the code-length alphabet, with its extra bits.
struct LengthCode {
    unsigned Symbol, Extra, ExtraBits;
};

// Codes for the literal/length and distance alphabets, each complete: the
// 258 copy 1 bit, the literal 2, the end (and a shorter copy of `rest`) 3.
CodeLengths RunCodeLengths(uint8_t value, bool restCopy, unsigned rest) {
    CodeLengths lengths{};
    lengths[Copy258] = 1;
    lengths[value] = 2;
    lengths[EndOfBlock] = restCopy ? 3 : 2;
    if (restCopy) lengths[LengthOf(rest).Symbol] = 3;
    lengths[LiteralLengthCodes] = 1;
    lengths[LiteralLengthCodes + 1] = 1;
    return lengths;
}

// The code lengths in the code-length alphabet: each length as itself, runs
// of zeros as 17 (3..10) and 18 (11..138).
std::vector<LengthCode> LengthSequence(const CodeLengths& lengths) {
    std::vector<LengthCode> sequence;
    for (std::size_t i = 0; i < lengths.size();) {
        if (lengths[i] != 0) {
            sequence.push_back({lengths[i], 0, 0});
            ++i;
            continue;
        }
        std::size_t zeros = 0;
        while (i + zeros < lengths.size() && lengths[i + zeros] == 0 && zeros < 138) ++zeros;
        const auto count = static_cast<unsigned>(zeros);
        if (count >= 11) {
            sequence.push_back({18, count - 11, 7});
        } else if (count >= 3) {
            sequence.push_back({17, count - 3, 3});
        } else {
            sequence.insert(sequence.end(), count, LengthCode{0, 0, 0});
        }
        i += zeros;
    }
    return sequence;
}

// A complete code over the code-length symbols used (2 to 6 of them: 0, 1,
// 2, 3, 17, 18), shortest first.
std::array<uint8_t, 19> CodeLengthLengths(const std::vector<LengthCode>& sequence) {
    std::array<bool, 19> used{};
    for (const LengthCode& c : sequence) used[c.Symbol] = true;
    static constexpr std::array<std::array<uint8_t, 6>, 7> Complete = {
        {{}, {}, {1, 1}, {1, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 3, 3}, {2, 2, 3, 3, 3, 3}}};
    unsigned k = 0;
    for (const bool u : used) k += u;
    std::array<uint8_t, 19> codeLengthLengths{};
    unsigned next = 0;
    for (unsigned s = 0; s < 19; ++s)
        if (used[s]) codeLengthLengths[s] = Complete[k][next++];
    return codeLengthLengths;
}

// The block's header: last block, dynamic codes, and the two alphabets' code
// lengths through the code-length code.
void PutBlockHeader(BitWriter& out, const CodeLengths& lengths) {
    const std::vector<LengthCode> sequence = LengthSequence(lengths);
    const std::array<uint8_t, 19> codeLengthLengths = CodeLengthLengths(sequence);
    static constexpr std::array<uint8_t, 19> Order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
    unsigned sent = 19;
    while (sent > 4 && codeLengthLengths[Order[sent - 1]] == 0) --sent;

    out.Put(1, 1);  // the last block
    out.Put(2, 2);  // dynamic codes
    out.Put(LiteralLengthCodes - 257, 5);
    out.Put(DistanceCodes - 1, 5);
    out.Put(sent - 4, 4);
    for (unsigned i = 0; i < sent; ++i) out.Put(codeLengthLengths[Order[i]], 3);
    const auto codeLengthCodes = CodesOf(codeLengthLengths);
    for (const LengthCode& c : sequence) {
        out.PutCode(codeLengthCodes[c.Symbol], codeLengthLengths[c.Symbol]);
        out.Put(c.Extra, c.ExtraBits);
    }
}

}  // namespace

std::vector<uint8_t> DeflateRun(uint8_t value, std::size_t length) {
    // The copies after the first byte: full ones of 258, then the rest as
    // one shorter copy, or as one or two more literals.
    const std::size_t copies = (length - 1) / 258;
    const unsigned rest = static_cast<unsigned>((length - 1) % 258);
    const bool restCopy = rest >= 3;
    const CodeLengths lengths = RunCodeLengths(value, restCopy, rest);

    BitWriter out;
    PutBlockHeader(out, lengths);
    std::array<uint8_t, LiteralLengthCodes> literalLengths{};
    std::copy_n(lengths.begin(), LiteralLengthCodes, literalLengths.begin());
    const auto codes = CodesOf(literalLengths);
    const uint32_t distanceOne = 0;  // code 0 of the two 1-bit distance codes
    out.PutCode(codes[value], 2);
    for (std::size_t i = 0; i < copies; ++i) {
        out.PutCode(codes[Copy258], 1);
        out.PutCode(distanceOne, 1);
    }
    if (restCopy) {
        const LengthSymbol s = LengthOf(rest);
        out.PutCode(codes[s.Symbol], 3);
        out.Put(s.Extra, s.ExtraBits);
        out.PutCode(distanceOne, 1);
    } else {
        for (unsigned i = 0; i < rest; ++i) out.PutCode(codes[value], 2);
    }
    out.PutCode(codes[EndOfBlock], lengths[EndOfBlock]);
    return out.Take();
}

}  // namespace tools
