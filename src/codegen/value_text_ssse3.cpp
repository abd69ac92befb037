// The SSSE3 kernel: 4 groups (32 bytes, 80 characters, five 16-byte lanes)
// a step. See value_text_kernels.h for the layout of the lanes.
#include "codegen/value_text_kernels.h"

#ifdef VORLEN_VALUE_TEXT_X86

#include <immintrin.h>

#if defined(__GNUC__) || defined(__clang__)
#define VORLEN_SSSE3 __attribute__((target("ssse3")))
#else
#define VORLEN_SSSE3
#endif

namespace codegen::kernels {

namespace {

struct digits {
    __m128i high; // the digit of each byte's high nibble
    __m128i low;  // the digit of each byte's low nibble
};

VORLEN_SSSE3 inline __m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

VORLEN_SSSE3 inline digits digits_of(const unsigned char* window) {
    const __m128i hex = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b',
                                      'c', 'd', 'e', 'f');
    const __m128i nibble = _mm_set1_epi8(0x0f);
    __m128i bytes = load(window);
    return {_mm_shuffle_epi8(hex, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble)),
            _mm_shuffle_epi8(hex, _mm_and_si128(bytes, nibble))};
}

// The sixteen characters of lane `lane` from the digits of its window.
VORLEN_SSSE3 inline __m128i lane_text(digits d, int order, int lane) {
    __m128i high = _mm_shuffle_epi8(d.high, load(tables.pick_high[order] + 16 * lane));
    __m128i low = _mm_shuffle_epi8(d.low, load(tables.pick_low[order] + 16 * lane));
    return _mm_or_si128(_mm_or_si128(high, low), load(tables.fixed + 16 * lane));
}

VORLEN_SSSE3 inline void store(char* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

} // namespace

VORLEN_SSSE3 char* values_ssse3(const unsigned char* data, std::size_t count, bool big_endian,
                                char* out) {
    const int order = big_endian ? 1 : 0;
    for (; count >= 4; count -= 4, data += 32, out += 80) {
        digits d0 = digits_of(data);
        digits d8 = digits_of(data + 8);
        digits d16 = digits_of(data + 16);
        store(out, lane_text(d0, order, 0));
        store(out + 16, lane_text(d0, order, 1));
        store(out + 32, lane_text(d8, order, 2));
        store(out + 48, lane_text(d16, order, 3));
        store(out + 64, lane_text(d16, order, 4));
    }
    return values_scalar(data, count, big_endian, out);
}

} // namespace codegen::kernels

#endif
