// A small printf-style formatter of our own, so that the tool's format texts
// mean the same on every platform, whatever the C library's locale or the
// width of wchar_t.
//
// Two flavours share one parser:
// - console text (UTF-16 out): %s and %ls take wide text, %hs narrow text,
//   %lc a wide character;
// - generated text (8-bit out): %s takes narrow text, %ls wide text
//   converted to 8-bit, where any code unit above 0xFF fails the whole call.
// Both know %d %i %u %x (with the h, l, ll and I size prefixes, flags '-'
// and '0', and a field width), %c and %%.
//
// Arguments are passed as a typed list, so a mismatch between a conversion
// and its argument fails the call (-1) instead of reading garbage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace fmt {

struct arg {
    enum kind_t : std::uint8_t { k_signed, k_unsigned, k_narrow, k_wide, k_wchar, k_pointer };
    kind_t kind;
    union {
        std::int64_t i;
        std::uint64_t u;
        const char* s;
        const char16_t* w;
        const void* p;
    };
    arg(int v) : kind(k_signed), i(v) {}
    arg(long v) : kind(k_signed), i(v) {}
    arg(long long v) : kind(k_signed), i(v) {}
    arg(unsigned v) : kind(k_unsigned), u(v) {}
    arg(unsigned long v) : kind(k_unsigned), u(v) {}
    arg(unsigned long long v) : kind(k_unsigned), u(v) {}
    arg(char16_t c) : kind(k_wchar), u(c) {}
    arg(const char* v) : kind(k_narrow), s(v) {}
    arg(char* v) : kind(k_narrow), s(v) {}
    arg(const char16_t* v) : kind(k_wide), w(v) {}
    arg(char16_t* v) : kind(k_wide), w(v) {}
    arg(const void* v) : kind(k_pointer), p(v) {}
};

using args = std::initializer_list<arg>;

// Generated text: formats into out (capacity cap bytes, terminator
// included). Returns the length written without the terminator, or -1 when
// the text does not fit, a conversion fails or an argument does not match.
//
// With escape_wide, %ls writes the body of a C++ string literal: '\\' and
// '"' take a backslash, every unit outside printable ASCII becomes a
// three-digit octal escape, and the second '?' of "??" is escaped so that no
// trigraph forms; the literal's value is then exactly the text.
enum options : unsigned { none = 0, escape_wide = 1 };
int narrow(char* out, std::size_t cap, const char* format, args list, unsigned opts = none);

// Console text: the same into UTF-16 units.
int wide(char16_t* out, std::size_t cap, const char* format, args list);

} // namespace fmt
