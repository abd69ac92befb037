/*
 * Recognises a file's encoding from the byte order mark at its start, and names each encoding
 * index for the records. A missing or partial mark gives ANSI.
 */
#include "codegen/text_encoding.h"

namespace codegen {

const char* const encoding_names[4] = {
    "TXT_ENCODING_ANSI",
    "TXT_ENCODING_UTF8",
    "TXT_ENCODING_UTF16LE",
    "TXT_ENCODING_UTF16BE",
};

int detect_encoding(const unsigned char* first_block) {
    const unsigned char b0 = first_block[0];
    const unsigned char b1 = first_block[1];
    // The third byte is read only after EF BB.
    if (b0 == 0xEF && b1 == 0xBB) return first_block[2] == 0xBF ? encoding_utf8 : encoding_ansi;
    if (b0 == 0xFF && b1 == 0xFE) return encoding_utf16le;
    if (b0 == 0xFE && b1 == 0xFF) return encoding_utf16be;
    return encoding_ansi;
}

} // namespace codegen
