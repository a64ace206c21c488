// The image checksum by carry-less multiplication (PCLMULQDQ), for x86-64
// processors that have it.
//
// The data are read 16 bytes at a time, byte-reversed so that the first bit
// of the block is the top bit of a 128-bit polynomial. Four such blocks are
// kept side by side; each step multiplies them by x^512 modulo the CRC
// polynomial (two multiplications by 16-bit constants) and adds the next 64
// bytes. At the end the four are folded into one 128-bit remainder whose CRC,
// taken as 16 message bytes, is the CRC of everything folded; the last
// bytes go through the tables.
#include <immintrin.h>

#include "image/checksum_kernels.h"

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

__attribute__((target("pclmul,ssse3"))) inline __m128i Load(const uint8_t* p) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// value * x^n + next, reduced to 128 bits; `constants` holds the pair for n.
__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i value, __m128i constants,
                                                            __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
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

    const __m128i by512 =
        _mm_set_epi64x(static_cast<long long>(Fold512High), static_cast<long long>(Fold512Low));
    for (; size >= 64; p += 64, size -= 64) {
        x0 = Fold(x0, by512, Load(p));
        x1 = Fold(x1, by512, Load(p + 16));
        x2 = Fold(x2, by512, Load(p + 32));
        x3 = Fold(x3, by512, Load(p + 48));
    }

    const __m128i by128 =
        _mm_set_epi64x(static_cast<long long>(Fold128High), static_cast<long long>(Fold128Low));
    __m128i x = Fold(Fold(Fold(x0, by128, x1), by128, x2), by128, x3);
    for (; size >= 16; p += 16, size -= 16) x = Fold(x, by128, Load(p));

    // The remainder as 16 message bytes, most significant first.
    alignas(16) uint8_t remainder[16];
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    _mm_store_si128(reinterpret_cast<__m128i*>(remainder), _mm_shuffle_epi8(x, reverse));
    return SlicedChecksum(SlicedChecksum(0, remainder, sizeof remainder), p, size);
}

}  // namespace

ChecksumKernel FoldingChecksum() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3")) return &FoldedChecksum;
    return nullptr;
}

}  // namespace image
