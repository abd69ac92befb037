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
char* write_value_text(const unsigned char* data, std::size_t groups, bool big_endian, char* out,
                       const char* end);

} // namespace codegen
