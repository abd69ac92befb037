/*
 * Converts between UTF-16 and the byte strings of POSIX calls without losing bytes that are not
 * valid UTF-8. utf8_to_utf16 maps each such byte to U+DC80..U+DCFF; the byte is always 0x80 or
 * above, since smaller bytes always decode. utf16_to_utf8 turns those units back into the single
 * byte. decode_one checks one sequence for the decoder. Both converters check room before each
 * write, so a slot always stays for the terminator, and return -1 when it runs out.
 */
#include "platform/posix/utf.h"

#include <cstdint>

#include "platform/utf8.h"

namespace posix {

namespace {

// Length of the valid UTF-8 sequence starting at s and its code point, or 0
// when the bytes there are not valid UTF-8 (overlong forms, surrogates and
// values above U+10FFFF are not valid).
int decode_one(const unsigned char* s, std::uint32_t* cp) {
    unsigned char b = s[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    int n;
    std::uint32_t v, min;
    if ((b & 0xE0) == 0xC0) {
        n = 2, v = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, v = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, v = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        // A zero byte fails this test, so a sequence cut short by the terminator is rejected
        // before any byte past it is read.
        if ((s[i] & 0xC0) != 0x80) return 0; // also stops at the terminator
        v = (v << 6) | (s[i] & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return n;
}

} // namespace

long utf16_to_utf8(const char16_t* text, std::size_t units, char* out, std::size_t cap) {
    std::size_t o = 0;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = text[i];
        std::uint32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            cp = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            // A byte that was not valid UTF-8 when it was read.
            if (o + 1 >= cap) return -1;
            out[o++] = static_cast<char>(u & 0xFF);
            continue;
        }
        char buf[4];
        int n = encode_utf8(cp, buf);
        // Requiring o + n < cap keeps one byte free for the terminator after these bytes.
        if (o + n >= cap) return -1;
        for (int k = 0; k < n; ++k)
            out[o++] = buf[k];
    }
    // Catches cap 0 when no unit was converted.
    if (o >= cap) return -1;
    out[o] = 0;
    return static_cast<long>(o);
}

long utf16_to_utf8(const char16_t* text, char* out, std::size_t cap) {
    std::size_t units = 0;
    while (text[units])
        ++units;
    return utf16_to_utf8(text, units, out, cap);
}

long utf8_to_utf16(const char* bytes, char16_t* out, std::size_t cap) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t o = 0;
    while (*s) {
        std::uint32_t cp;
        int n = decode_one(s, &cp);
        if (n == 0) {
            cp = 0xDC00 + *s;
            n = 1;
        }
        if (cp >= 0x10000) {
            if (o + 2 >= cap) return -1;
            // For U+1F600 this leaves 0xF600, whose top ten bits give D83D and low ten bits DE00.
            cp -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            if (o + 1 >= cap) return -1;
            out[o++] = static_cast<char16_t>(cp);
        }
        s += n;
    }
    if (o >= cap) return -1;
    out[o] = 0;
    return static_cast<long>(o);
}

} // namespace posix
