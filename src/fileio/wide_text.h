// Comparison of the tool's wide (UTF-16) strings: names on the command
// line, target extensions, format names.
#pragma once

// True when both are null, or both hold the same text.
inline bool same_wide_text(const char16_t* a, const char16_t* b) {
    if (!a || !b) return a == b;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}
