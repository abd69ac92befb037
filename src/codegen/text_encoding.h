// The text encoding of an embedded file, recognised from the byte order mark
// at its start. Records carry the encoding as an enumerator name of the
// consuming server project.
#pragma once

#include <cstdint>

namespace codegen {

enum : int {
    encoding_ansi = 0,    // no mark recognised
    encoding_utf8 = 1,    // EF BB BF
    encoding_utf16le = 2, // FF FE
    encoding_utf16be = 3, // FE FF
};

// Enumerator names written into records, by encoding index.
extern const char* const encoding_names[4];

// The encoding index of a file from the start of its first block. Reads the
// first three bytes; bytes past the end of a shorter file must read as zero.
// Only two bytes decide the UTF-16 marks.
int detect_encoding(const unsigned char* first_block);

// Length of the byte order mark of an encoding index: 0, 3, 2, 2.
inline std::uint32_t bom_length(int encoding) {
    constexpr std::uint32_t lengths[4] = {0, 3, 2, 2};
    return lengths[encoding];
}

} // namespace codegen
