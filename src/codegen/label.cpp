#include "codegen/label.h"

namespace codegen {

namespace {

bool is_kept(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

char* make_label(char* text) {
    // Signed on purpose: the bytes 0x80 to 0xFF count as below 'A' here.
    if (*text != '\0' && static_cast<signed char>(*text) < 'A') *text = '_';

    char* label = text;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') label = p + 1;
        if (!is_kept(*p)) *p = '_';
    }

    // The last segment begins with a digit, or is empty: take the '_' that
    // replaced its separator, so the label is still an identifier. The first
    // byte of the text is never below 'A' here unless the text is empty.
    if (label != text && static_cast<signed char>(*label) < 'A') --label;
    return label;
}

} // namespace codegen
