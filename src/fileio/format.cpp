/*
 * Formats a format text and a typed argument list into a caller's bounded buffer, as 8-bit or
 * UTF-16 units. run walks the format once, writing literal characters through a sink that counts
 * units and refuses any unit that would leave no room for the terminator. At each '%' it parses
 * flags, width and size prefix into a conversion, takes the next argument and hands both to
 * put_integer, put_text or the inline %c case. A helper returning false, a full sink, a missing
 * argument or one left over makes the call return -1. Only on success is the terminator written
 * and the length returned.
 */
#include "fileio/format.h"

namespace fmt {

namespace {

// Bounded writer shared by every helper. Once ok turns false it stays false and nothing more is
// written, so callers may keep calling put and check ok at the end.
template <class Char> struct sink {
    Char* out;
    std::size_t cap; // units, terminator included
    std::size_t len = 0;
    bool ok = true;

    void put(std::uint32_t c) {
        // Keeps one unit free for the terminator that run writes: with cap 6, five units fit and
        // the sixth put fails.
        if (len + 1 >= cap) {
            ok = false;
            return;
        }
        // For 8-bit Char a value above 0xFF would be cut short; put_text and the %c case reject
        // such values before calling.
        out[len++] = static_cast<Char>(c);
    }
};

struct conversion {
    bool left = false;
    bool zero = false;
    unsigned width = 0;
    // The size prefix as run parsed it; put_integer reads l at the same 32 bits as none.
    enum { none, h, l, ll, pointer } size = none;
};

template <class Char> void pad(sink<Char>& s, unsigned n, char c) {
    for (unsigned i = 0; i < n && s.ok; ++i)
        s.put(static_cast<unsigned char>(c));
}

// Integer conversions: the size prefix decides the width the value is
// taken at, as the C library would read it from the argument list.
template <class Char>
bool put_integer(sink<Char>& s, const conversion& cv, char conv, const arg& a) {
    std::uint64_t bits;
    if (a.kind == arg::k_signed || a.kind == arg::k_unsigned)
        bits = a.u;
    else if (a.kind == arg::k_pointer)
        bits = reinterpret_cast<std::uintptr_t>(a.p);
    else if (a.kind == arg::k_wchar)
        bits = a.u;
    else
        return false;
    // An address always prints whole, whatever the size prefix says.
    unsigned bytes = cv.size == conversion::ll ? 8
                     : cv.size == conversion::pointer || a.kind == arg::k_pointer
                         ? static_cast<unsigned>(sizeof(void*))
                         : 4;
    bool is_signed = conv == 'd' || conv == 'i';
    bool negative = false;
    std::uint64_t v;
    // Worked: %i of 0xFFFFFFFF takes 4 bytes, so sw is -1, negative is set and v = 0 - w = 1,
    // printing -1. %llu of 0x100000005 keeps all 64 bits.
    if (bytes == 8) {
        v = bits;
        // Negating in unsigned arithmetic keeps the most negative value representable: its
        // magnitude 2^63 fits in uint64_t.
        if (is_signed && static_cast<std::int64_t>(bits) < 0) negative = true, v = 0 - bits;
    } else {
        std::uint32_t w = static_cast<std::uint32_t>(bits);
        // h reads only the low 16 bits, so %hu of 0x12345 prints 9029 (0x2345).
        if (cv.size == conversion::h) w &= 0xFFFF;
        v = w;
        if (is_signed) {
            std::int32_t sw = cv.size == conversion::h ? static_cast<std::int16_t>(w)
                                                       : static_cast<std::int32_t>(w);
            if (sw < 0) negative = true, v = static_cast<std::uint32_t>(0u - w);
            // For %hd of 0xFFFF, 0u - w gives 0xFFFF0001; the mask leaves the magnitude 1.
            if (cv.size == conversion::h && sw < 0) v &= 0xFFFF;
        }
    }
    // 20 digits cover 2^64-1 in decimal. Digits come out least significant first and are written
    // back in reverse.
    char digits[24];
    unsigned n = 0;
    unsigned base = conv == 'x' || conv == 'X' ? 16 : 10;
    const char* set = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = set[v % base];
        v /= base;
    } while (v != 0);
    // The field width counts the sign: -5 in width 4 gives a fill of 2.
    unsigned total = n + (negative ? 1 : 0);
    unsigned fill = cv.width > total ? cv.width - total : 0;
    // Zero padding goes between sign and digits, so %05d of -42 gives -0042. The '-' flag
    // overrides '0' and pads on the right with spaces.
    if (!cv.left && !cv.zero) pad(s, fill, ' ');
    if (negative) s.put('-');
    if (!cv.left && cv.zero) pad(s, fill, '0');
    while (n > 0)
        s.put(static_cast<unsigned char>(digits[--n]));
    if (cv.left) pad(s, fill, ' ');
    return true;
}

template <class Char> bool put_escaped(sink<Char>& s, std::uint32_t u, std::uint32_t prev) {
    if (u == '\\' || u == '"' || (u == '?' && prev == '?')) {
        s.put('\\');
        s.put(u);
    } else if (u < 0x20 || u > 0x7E) {
        s.put('\\');
        s.put('0' + ((u >> 6) & 7));
        s.put('0' + ((u >> 3) & 7));
        s.put('0' + (u & 7));
    } else {
        s.put(u);
    }
    return true;
}

// Text conversions. wide_target: the output is UTF-16 (console text).
template <class Char>
bool put_text(sink<Char>& s, const conversion& cv, const arg& a, bool want_wide, unsigned opts) {
    static const char null_text[] = "(null)";
    bool wide_out = sizeof(Char) == 2;
    // The argument's kind must match the text width the conversion asks for; a narrow pointer
    // given to a wide %s fails the call instead of being read as the other type.
    if (a.kind != (want_wide ? arg::k_wide : arg::k_narrow)) {
        return false;
    }
    const void* p = want_wide ? static_cast<const void*>(a.w) : static_cast<const void*>(a.s);
    // Escaping applies only to wide text written as 8-bit output with escape_wide set; narrow
    // arguments and console output pass through unchanged.
    bool escape = !wide_out && want_wide && (opts & escape_wide);
    // Length first, for the field width.
    std::size_t n = 0;
    // A null pointer of the right kind prints (null), which is 6 units.
    if (!p) {
        n = sizeof null_text - 1;
    } else if (want_wide) {
        while (a.w[n])
            ++n;
    } else {
        while (a.s[n])
            ++n;
    }
    // Width counts input units. When escaping, the output length differs from that count, so no
    // padding is added.
    unsigned fill = !escape && cv.width > n ? cv.width - static_cast<unsigned>(n) : 0;
    if (!cv.left) pad(s, fill, ' ');
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i < n && s.ok; ++i) {
        std::uint32_t u = !p          ? static_cast<unsigned char>(null_text[i])
                          : want_wide ? static_cast<std::uint32_t>(a.w[i])
                                      : static_cast<unsigned char>(a.s[i]);
        // This is checked before the unit is written, but units already written stay in the
        // buffer; run still returns -1.
        if (!wide_out && u > 0xFF) return false; // no 8-bit form
        if (escape)
            put_escaped(s, u, prev);
        else
            s.put(u);
        prev = u;
    }
    if (cv.left) pad(s, fill, ' ');
    return true;
}

template <class Char>
int run(Char* out, std::size_t cap, const char* format, args list, unsigned opts) {
    sink<Char> s{out, cap};
    // A zero capacity has no room even for the terminator.
    if (cap == 0) return -1;
    const arg* next = list.begin();
    const arg* end = list.end();
    bool wide_out = sizeof(Char) == 2;
    for (const char* f = format; *f && s.ok; ++f) {
        if (*f != '%') {
            s.put(static_cast<unsigned char>(*f));
            continue;
        }
        // If the format ends in a lone '%', f now points at the terminator. The flag and width
        // loops stop there and conv is 0, which fails the call instead of reading past the end.
        ++f;
        if (*f == '%') {
            s.put('%');
            continue;
        }
        conversion cv;
        for (;; ++f) {
            if (*f == '-')
                cv.left = true;
            else if (*f == '0')
                cv.zero = true;
            else
                break;
        }
        while (*f >= '0' && *f <= '9')
            cv.width = cv.width * 10 + static_cast<unsigned>(*f++ - '0');
        if (*f == 'h') {
            cv.size = conversion::h, ++f;
        } else if (*f == 'l') {
            ++f;
            if (*f == 'l')
                cv.size = conversion::ll, ++f;
            else
                cv.size = conversion::l;
        } else if (*f == 'I') {
            ++f;
            if (f[0] == '6' && f[1] == '4')
                cv.size = conversion::ll, f += 2;
            else if (f[0] == '3' && f[1] == '2')
                cv.size = conversion::none, f += 2;
            else
                cv.size = conversion::pointer;
        } else if (*f == 'z') {
            cv.size = conversion::pointer, ++f;
        }
        char conv = *f;
        // Each conversion other than %% consumes exactly one argument; running out of arguments
        // fails the call.
        if (conv == 0 || next == end) return -1;
        const arg& a = *next++;
        bool ok;
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            ok = put_integer(s, cv, conv, a);
            break;
        case 's': {
            // Console text: %s and %ls are wide, %hs narrow. Generated
            // text: %s and %hs are narrow, %ls wide.
            bool want_wide = wide_out ? cv.size != conversion::h : cv.size == conversion::l;
            ok = put_text(s, cv, a, want_wide, opts);
            break;
        }
        case 'c': {
            ok = a.kind == arg::k_wchar || a.kind == arg::k_signed || a.kind == arg::k_unsigned;
            // Only the low 16 bits form the character; for 8-bit output anything above 0xFF fails
            // instead of being cut short.
            std::uint32_t c = static_cast<std::uint32_t>(a.u) & 0xFFFF;
            if (ok && !wide_out && c > 0xFF) ok = false;
            unsigned fill = cv.width > 1 ? cv.width - 1 : 0;
            if (ok) {
                if (!cv.left) pad(s, fill, ' ');
                s.put(c);
                if (cv.left) pad(s, fill, ' ');
            }
            break;
        }
        default:
            ok = false;
        }
        if (!ok) return -1;
    }
    // Arguments left unconsumed also fail the call, as does a sink that ran out of room. Only on
    // success is the terminator written at len, which put kept below cap.
    if (!s.ok || next != end) return -1;
    out[s.len] = 0;
    return static_cast<int>(s.len);
}

} // namespace

int narrow(char* out, std::size_t cap, const char* format, args list, unsigned opts) {
    return run(out, cap, format, list, opts);
}

int wide(char16_t* out, std::size_t cap, const char* format, args list) {
    // Console output is never escaped, so the option is fixed to none.
    return run(out, cap, format, list, none);
}

} // namespace fmt
