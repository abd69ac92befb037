// The innermost step of the tool: 8-byte groups of a file become the value
// text of a uint64_t array, "0x" and sixteen hex digits per value, 400
// values a line.
#pragma once

#include <cstddef>

namespace codegen {

inline constexpr std::size_t values_per_line = 400;
// Text of one value with its separator ", ".
inline constexpr std::size_t value_text_size = 20;
// What a line break adds: the separator ", " becomes ",\n\t\t".
inline constexpr std::size_t line_break_extra = 2;

// Bytes of value text for `groups` values, separators and line breaks
// included.
inline std::size_t value_text_length(std::size_t groups) {
    std::size_t breaks = groups == 0 ? 0 : (groups - 1) / values_per_line;
    return groups * value_text_size + breaks * line_break_extra;
}

// Writes the value text of `groups` 8-byte groups at data into out, each
// value followed by ", ", and ",\n\t\t" in place of that after every 400th
// value when another follows; the count of values per line starts at 0.
// Little-endian words show bytes 7 to 0, big-endian ones bytes 0 to 7.
// Returns the end of the text, or nullptr (nothing promised about out)
// when the text would pass `end`.
//
// The digits come from the fastest kernel this processor runs (see
// value_text_kernel); every kernel writes the same text.
char* write_value_text(const unsigned char* data, std::size_t groups, bool big_endian, char* out,
                       const char* end);

// The ways of making the text: the portable scalar routine, which is also the
// reference for the others, and the vector kernels for x86-64 and 64-bit Arm
// processors.
enum class value_text_kernel { scalar, ssse3, avx2, neon };

// Whether this build has the kernel and this processor runs it.
bool value_text_kernel_available(value_text_kernel kernel);

// The kernel write_value_text uses: the fastest available one.
value_text_kernel chosen_value_text_kernel();

// "scalar", "ssse3", "avx2", "neon".
const char* value_text_kernel_name(value_text_kernel kernel);

// write_value_text with the given kernel; nullptr as well when the kernel is
// not available.
char* write_value_text_using(value_text_kernel kernel, const unsigned char* data,
                             std::size_t groups, bool big_endian, char* out, const char* end);

} // namespace codegen
