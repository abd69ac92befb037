// The AVX2 kernel: 8 groups (64 bytes, 160 characters, five 32-byte
// vectors of two lanes each) a step. See value_text_kernels.h for the layout
// of the lanes; the shuffles work within each 16-byte lane, so each vector
// carries the two windows its two lanes read.
#include "codegen/value_text_kernels.h"

#ifdef VORLEN_VALUE_TEXT_X86

#include <immintrin.h>

#if defined(__GNUC__) || defined(__clang__)
#define VORLEN_AVX2 __attribute__((target("avx2")))
#else
#define VORLEN_AVX2
#endif

namespace codegen::kernels {

namespace {

VORLEN_AVX2 inline __m128i load128(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

VORLEN_AVX2 inline __m256i load256(const std::uint8_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// The windows at a and b in the low and high lane.
VORLEN_AVX2 inline __m256i windows(const unsigned char* a, const unsigned char* b) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load128(a)), load128(b), 1);
}

// The 32 characters of lanes 2v and 2v + 1.
VORLEN_AVX2 inline __m256i vector_text(__m256i bytes, int order, int v) {
    const __m256i hex = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b',
                                         'c', 'd', 'e', 'f', '0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    __m256i high = _mm256_shuffle_epi8(hex, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
    __m256i low = _mm256_shuffle_epi8(hex, _mm256_and_si256(bytes, nibble));
    high = _mm256_shuffle_epi8(high, load256(tables.pick_high[order] + 32 * v));
    low = _mm256_shuffle_epi8(low, load256(tables.pick_low[order] + 32 * v));
    return _mm256_or_si256(_mm256_or_si256(high, low), load256(tables.fixed + 32 * v));
}

VORLEN_AVX2 inline void store(char* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

} // namespace

VORLEN_AVX2 char* values_avx2(const unsigned char* data, std::size_t count, bool big_endian,
                              char* out) {
    const int order = big_endian ? 1 : 0;
    for (; count >= 8; count -= 8, data += 64, out += 160) {
        // Lane windows, as laid out in value_text_kernels.h: 0 0 | 8 16 |
        // 16 32 | 32 40 | 48 48.
        store(out, vector_text(_mm256_broadcastsi128_si256(load128(data)), order, 0));
        store(out + 32, vector_text(windows(data + 8, data + 16), order, 1));
        store(out + 64, vector_text(windows(data + 16, data + 32), order, 2));
        store(out + 96, vector_text(windows(data + 32, data + 40), order, 3));
        store(out + 128, vector_text(_mm256_broadcastsi128_si256(load128(data + 48)), order, 4));
    }
    return values_scalar(data, count, big_endian, out);
}

} // namespace codegen::kernels

#endif
