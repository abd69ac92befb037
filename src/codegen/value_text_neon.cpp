// The NEON kernel for 64-bit Arm: 4 groups (32 bytes, 80 characters, five
// 16-byte lanes) a step, as the SSSE3 one. See value_text_kernels.h for the
// layout of the lanes. A table lookup with an index of 16 or more gives 0,
// so the tables' "pick nothing" index works here as well.
#include "codegen/value_text_kernels.h"

#ifdef VORLEN_VALUE_TEXT_NEON

#include <arm_neon.h>

namespace codegen::kernels {

namespace {

struct digits {
    uint8x16_t high; // the digit of each byte's high nibble
    uint8x16_t low;  // the digit of each byte's low nibble
};

inline digits digits_of(const unsigned char* window) {
    static const std::uint8_t hex_digits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    const uint8x16_t hex = vld1q_u8(hex_digits);
    uint8x16_t bytes = vld1q_u8(window);
    return {vqtbl1q_u8(hex, vshrq_n_u8(bytes, 4)),
            vqtbl1q_u8(hex, vandq_u8(bytes, vdupq_n_u8(15)))};
}

// The sixteen characters of lane `lane` from the digits of its window.
inline uint8x16_t lane_text(digits d, int order, int lane) {
    uint8x16_t high = vqtbl1q_u8(d.high, vld1q_u8(tables.pick_high[order] + 16 * lane));
    uint8x16_t low = vqtbl1q_u8(d.low, vld1q_u8(tables.pick_low[order] + 16 * lane));
    return vorrq_u8(vorrq_u8(high, low), vld1q_u8(tables.fixed + 16 * lane));
}

inline void store(char* p, uint8x16_t v) {
    vst1q_u8(reinterpret_cast<std::uint8_t*>(p), v);
}

} // namespace

char* values_neon(const unsigned char* data, std::size_t count, bool big_endian, char* out) {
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
