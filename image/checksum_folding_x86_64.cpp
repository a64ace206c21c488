// The image checksum by carry-less multiplication (PCLMULQDQ, and its
// 512-bit form VPCLMULQDQ), for x86-64 processors that have it.
//
// The data are read 16 bytes at a time, byte-reversed so that the first bit
// of the block is the top bit of a 128-bit polynomial. Several such blocks are
// kept side by side; each step multiplies them by x^(8 * stride) modulo the
// CRC polynomial (two multiplications by 16-bit constants) and adds the next
// blocks. At the end they are folded into one 128-bit remainder whose CRC,
// taken as 16 message bytes, is the CRC of everything folded; the last
// bytes go through the tables.
#include <immintrin.h>

#include "image/checksum_kernels.h"
#include "image/processor_features.h"

namespace image {
namespace {

constexpr uint32_t FullPolynomial = 0x1A097;  // x^16 + the polynomial 0xA097

// x^e modulo the polynomial.
constexpr uint64_t PowerOfX(unsigned e) {
    uint32_t r = 1;
    for (unsigned i = 0; i < e; ++i) {
        r <<= 1;
        if (r & 0x10000) r ^= FullPolynomial;
    }
    return r;
}

// Each constant pair multiplies a 128-bit value (high half H, low half L) by
// x^n: H * (x^(n+64) mod P) + L * (x^n mod P).
constexpr uint64_t Fold512High = PowerOfX(512 + 64), Fold512Low = PowerOfX(512);
constexpr uint64_t Fold128High = PowerOfX(128 + 64), Fold128Low = PowerOfX(128);

constexpr std::size_t MinimumFolded = 256;  // shorter blocks are faster through the tables

// The pair of 64-bit constants for one fold distance, as a register.
__attribute__((target("pclmul,ssse3"))) inline __m128i Constants(uint64_t high, uint64_t low) {
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// 16 bytes in reverse order: the first byte becomes the most significant.
__attribute__((target("pclmul,ssse3"))) inline __m128i Reversed(__m128i bytes) {
    return _mm_shuffle_epi8(bytes,
                            _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

__attribute__((target("pclmul,ssse3"))) inline __m128i Load(const uint8_t* p) {
    return Reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// value * x^n + next, reduced to 128 bits; `constants` holds the pair for n.
__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i value, __m128i constants,
                                                            __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folds the 128-bit blocks after `x` in, then the bytes left through the
// tables.
__attribute__((target("pclmul,ssse3"))) uint16_t FinishFolding(__m128i x, const uint8_t* p,
                                                               std::size_t size) {
    const __m128i by128 = Constants(Fold128High, Fold128Low);
    for (; size >= 16; p += 16, size -= 16) x = Fold(x, by128, Load(p));

    // The remainder as 16 message bytes, most significant first.
    alignas(16) uint8_t remainder[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(remainder), Reversed(x));
    return SlicedChecksum(SlicedChecksum(0, remainder, sizeof remainder), p, size);
}

__attribute__((target("pclmul,ssse3"))) uint16_t FoldedChecksum(uint16_t crc, const uint8_t* p,
                                                                std::size_t size) {
    if (size < MinimumFolded) return SlicedChecksum(crc, p, size);

    // The running CRC belongs in the first 16 bits of the message.
    __m128i x0 = _mm_xor_si128(Load(p), _mm_set_epi64x(static_cast<long long>(crc) << 48, 0));
    __m128i x1 = Load(p + 16);
    __m128i x2 = Load(p + 32);
    __m128i x3 = Load(p + 48);
    p += 64;
    size -= 64;

    const __m128i by512 = Constants(Fold512High, Fold512Low);
    for (; size >= 64; p += 64, size -= 64) {
        x0 = Fold(x0, by512, Load(p));
        x1 = Fold(x1, by512, Load(p + 16));
        x2 = Fold(x2, by512, Load(p + 32));
        x3 = Fold(x3, by512, Load(p + 48));
    }

    const __m128i by128 = Constants(Fold128High, Fold128Low);
    return FinishFolding(Fold(Fold(Fold(x0, by128, x1), by128, x2), by128, x3), p, size);
}

// The 512-bit form: four registers of four blocks each, 256 bytes a step.
#define KOVA_WIDE_TARGET __attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3")))

constexpr uint64_t Fold2048High = PowerOfX(2048 + 64), Fold2048Low = PowerOfX(2048);
constexpr std::size_t MinimumWideFolded = 1024;

// A pair of 64-bit values in every 128-bit lane.
KOVA_WIDE_TARGET inline __m512i InEveryLane(uint64_t high, uint64_t low) {
    const auto h = static_cast<long long>(high), l = static_cast<long long>(low);
    return _mm512_set_epi64(h, l, h, l, h, l, h, l);
}

KOVA_WIDE_TARGET inline __m512i WideLoad(const uint8_t* p) {
    const __m512i reverse = InEveryLane(0x0001020304050607, 0x08090A0B0C0D0E0F);
    return _mm512_shuffle_epi8(_mm512_loadu_si512(p), reverse);
}

KOVA_WIDE_TARGET inline __m512i WideFold(__m512i value, __m512i constants, __m512i next) {
    const __m512i low = _mm512_clmulepi64_epi128(value, constants, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(value, constants, 0x11);
    return _mm512_ternarylogic_epi64(low, high, next, 0x96);  // low ^ high ^ next
}

KOVA_WIDE_TARGET uint16_t WideFoldedChecksum(uint16_t crc, const uint8_t* p, std::size_t size) {
    if (size < MinimumWideFolded) return FoldedChecksum(crc, p, size);

    __m512i z[4];
    for (int i = 0; i < 4; ++i) z[i] = WideLoad(p + 64 * i);
    // The running CRC belongs in the first 16 bits of the message.
    z[0] = _mm512_xor_si512(
        z[0], _mm512_set_epi64(0, 0, 0, 0, 0, 0, static_cast<long long>(crc) << 48, 0));
    p += 256;
    size -= 256;

    const __m512i by2048 = InEveryLane(Fold2048High, Fold2048Low);
    for (; size >= 256; p += 256, size -= 256)
        for (int i = 0; i < 4; ++i) z[i] = WideFold(z[i], by2048, WideLoad(p + 64 * i));

    // The sixteen blocks, in message order, into one.
    alignas(64) __m128i blocks[16];
    for (int i = 0; i < 4; ++i) _mm512_store_si512(&blocks[4 * i], z[i]);
    const __m128i by128 = Constants(Fold128High, Fold128Low);
    __m128i x = blocks[0];
    for (int i = 1; i < 16; ++i) x = Fold(x, by128, blocks[i]);
    return FinishFolding(x, p, size);
}

}  // namespace

ChecksumKernel FoldingChecksum() { return KovaHasCarrylessMultiply() ? &FoldedChecksum : nullptr; }

ChecksumKernel WideFoldingChecksum() {
    return KovaHasCarrylessMultiply() && KovaHasWideCarrylessMultiply() ? &WideFoldedChecksum
                                                                        : nullptr;
}

}  // namespace image
