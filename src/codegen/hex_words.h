// Hex words: four bytes as eight lowercase hex digits. The data arrays are
// made of them, two per 64-bit value, so they are the innermost step of the
// whole tool and are kept inline here.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace codegen {

// Eight hex digits, as two groups of four characters. Each member holds its
// four characters in memory order: copying the bytes of `head` and then those
// of `tail` to the output gives the digits most significant first. Store it
// with store_hex_word (two 4-byte copies).
struct hex_word {
    std::uint32_t head; // digits 1 to 4
    std::uint32_t tail; // digits 5 to 8
};

// The eight lowercase hex digits of a 32-bit number, most significant first,
// with leading zeros. Each nibble is spread into a byte of its own, and every
// byte n becomes n + 0x30, plus 0x27 more when it is above 9: (n + 6) >> 4 is
// 1 exactly for the nibbles 10 to 15. All eight digits come from one 64-bit
// addition (no byte carries into the next), without a branch.
inline hex_word hex_word_of(std::uint32_t value) {
    std::uint64_t n = value;
    n = (n | n << 16) & 0x0000FFFF0000FFFFull;
    n = (n | n << 8) & 0x00FF00FF00FF00FFull;
    n = (n | n << 4) & 0x0F0F0F0F0F0F0F0Full; // nibble i in byte i
    std::uint64_t letters = (n + 0x0606060606060606ull) >> 4 & 0x0101010101010101ull;
    n += 0x3030303030303030ull + letters * 0x27;
    // Memory order: the most significant digit first.
    if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__) || defined(__clang__)
        n = __builtin_bswap64(n);
#else
        n = (n & 0x00000000FFFFFFFFull) << 32 | (n >> 32);
        n = (n & 0x0000FFFF0000FFFFull) << 16 | (n >> 16 & 0x0000FFFF0000FFFFull);
        n = (n & 0x00FF00FF00FF00FFull) << 8 | (n >> 8 & 0x00FF00FF00FF00FFull);
#endif
    }
    char digits[8];
    std::memcpy(digits, &n, 8);
    hex_word word;
    std::memcpy(&word.head, digits, 4);
    std::memcpy(&word.tail, digits + 4, 4);
    return word;
}

// Four bytes read as a little-endian number: bytes 3, 2, 1, 0, each as two
// digits.
inline hex_word hex_word_le(const unsigned char* bytes) {
    return hex_word_of(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                       std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

// Four bytes read as a big-endian number: bytes 0, 1, 2, 3, each as two
// digits.
inline hex_word hex_word_be(const unsigned char* bytes) {
    return hex_word_of(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                       std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]});
}

// Writes the eight digits of a hex word at out (no terminator).
inline void store_hex_word(char* out, hex_word word) {
    std::memcpy(out, &word.head, 4);
    std::memcpy(out + 4, &word.tail, 4);
}

} // namespace codegen
