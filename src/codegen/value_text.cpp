#include "codegen/value_text.h"

#include <cstring>

#include "codegen/label.h"

namespace codegen {

namespace {

// One value: "0x", sixteen digits, ", ".
inline char* put_value(const unsigned char* g, bool big_endian, char* out) {
    std::memcpy(out, "0x", 2);
    if (big_endian) {
        store_hex_word(out + 2, hex_word_be(g));
        store_hex_word(out + 10, hex_word_be(g + 4));
    } else {
        store_hex_word(out + 2, hex_word_le(g + 4));
        store_hex_word(out + 10, hex_word_le(g));
    }
    std::memcpy(out + 18, ", ", 2);
    return out + value_text_size;
}

} // namespace

char* write_value_text(const unsigned char* data, std::size_t groups, bool big_endian, char* out,
                       const char* end) {
    if (value_text_length(groups) > static_cast<std::size_t>(end - out)) return nullptr;
    while (groups > 0) {
        std::size_t line = groups < values_per_line ? groups : values_per_line;
        for (std::size_t i = 0; i < line; ++i, data += 8) out = put_value(data, big_endian, out);
        groups -= line;
        if (groups > 0) {
            // The separator's space becomes the line break and two tabs.
            std::memcpy(out - 1, "\n\t\t", 3);
            out += line_break_extra;
        }
    }
    return out;
}

} // namespace codegen
