// The kernels behind write_value_text. Each one writes the text of `count`
// values (count at most one line), every value followed by ", ", and no line
// break; write_value_text lays the lines out around them and picks the
// fastest kernel the processor runs.
//
// The vector kernels work on a period of 8 groups: 64 bytes in, 160
// characters out (ten 16-byte lanes). Every output lane shows digits of at
// most 8 input bytes, and those lie within one 16-byte window of the input
// that starts at a multiple of 8. For each lane the window's bytes are
// turned into two vectors of hex digits (the high nibbles' and the low
// nibbles'), and two byte shuffles pick, position by position, the digit the
// lane shows there; the positions of "0x" and ", " pick nothing and get
// their characters from a constant. The byte order only changes which digit
// a position picks, so both orders run the same code over other tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codegen::kernels {

char* values_scalar(const unsigned char* data, std::size_t count, bool big_endian, char* out);

#if defined(__x86_64__) || defined(_M_X64)
#define VORLEN_VALUE_TEXT_X86 1
// Only to be called where the processor has the instruction set.
char* values_ssse3(const unsigned char* data, std::size_t count, bool big_endian, char* out);
char* values_avx2(const unsigned char* data, std::size_t count, bool big_endian, char* out);
#endif

#if defined(__aarch64__) || defined(_M_ARM64)
#define VORLEN_VALUE_TEXT_NEON 1
// Every 64-bit Arm processor has NEON.
char* values_neon(const unsigned char* data, std::size_t count, bool big_endian, char* out);
#endif

// Groups and characters of one period, and its lanes.
inline constexpr std::size_t period_groups = 8;
inline constexpr std::size_t period_chars = 160;
inline constexpr std::size_t period_lanes = period_chars / 16;
// Marks a position that picks nothing (a shuffle index with its top bit set
// gives 0).
inline constexpr std::uint8_t no_pick = 0x80;

// Start, in input bytes from the period's start, of the window lane l reads.
// The five lanes of 4 groups (80 characters) read the windows at 0, 0, 8, 16
// and 16; the next five the same 32 bytes on.
constexpr std::size_t window_of_lane(std::size_t lane) {
    constexpr std::size_t starts[5] = {0, 0, 8, 16, 16};
    return (lane / 5) * 32 + starts[lane % 5];
}

struct shuffle_tables {
    // Indexed by byte order (0 little-endian, 1 big-endian), then position.
    alignas(32) std::uint8_t pick_high[2][period_chars];
    alignas(32) std::uint8_t pick_low[2][period_chars];
    // "0x" and ", " where they stand, 0 elsewhere.
    alignas(32) std::uint8_t fixed[period_chars];
};

constexpr shuffle_tables make_shuffle_tables() {
    shuffle_tables t{};
    for (int order = 0; order < 2; ++order) {
        for (std::size_t p = 0; p < period_chars; ++p) {
            std::size_t group = p / 20;
            std::size_t at = p % 20;
            t.pick_high[order][p] = no_pick;
            t.pick_low[order][p] = no_pick;
            if (at < 2 || at >= 18) {
                t.fixed[p] = static_cast<std::uint8_t>("0x, "[at < 2 ? at : at - 16]);
                continue;
            }
            std::size_t digit = at - 2;
            std::size_t pair = digit / 2;
            // Little-endian values show bytes 7 to 0, big-endian ones 0 to 7.
            std::size_t byte = group * 8 + (order == 0 ? 7 - pair : pair);
            std::size_t window = window_of_lane(p / 16);
            // A byte outside the lane's window would be a fault in the layout
            // above; it makes the table a compile-time error.
            if (byte < window || byte >= window + 16) throw "byte outside the lane's window";
            auto index = static_cast<std::uint8_t>(byte - window);
            if (digit % 2 == 0)
                t.pick_high[order][p] = index;
            else
                t.pick_low[order][p] = index;
        }
    }
    return t;
}

inline constexpr shuffle_tables tables = make_shuffle_tables();

} // namespace codegen::kernels
