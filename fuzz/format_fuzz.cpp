// The formatter, both flavours: integer conversions against snprintf, any
// format and argument list within its bound with an honest result, and %ls
// of units above 0xFF refused in 8-bit text.
#include "common.h"
#include "fileio/format.h"

namespace {

constexpr std::size_t big_cap = 4096;

const char* const size_prefixes[] = {"", "h", "l", "ll", "I64", "I32", "z", "I"};
enum prefix_index { p_none, p_h, p_l, p_ll, p_i64, p_i32, p_z, p_i };
const char conversions[] = {'d', 'i', 'u', 'x', 'X'};

// Runs one flavour at capacity cap into a guarded buffer; the text is
// returned through `text` when the result is not -1.
template <class Char, class Call>
int run_guarded(std::size_t cap, Call call, std::basic_string<Char>& text) {
    fuzz::guarded<Char> out(cap);
    int r = call(out.data(), cap);
    FUZZ_CHECK(out.guard_intact());
    FUZZ_CHECK(r >= -1);
    if (r >= 0) {
        FUZZ_CHECK(static_cast<std::size_t>(r) < cap);
        FUZZ_CHECK(out[static_cast<std::size_t>(r)] == 0);
        text.assign(out.data(), static_cast<std::size_t>(r));
    } else {
        text.clear();
    }
    return r;
}

// The same call at a small capacity and at a large one: within its bound
// either way, and the small one fails exactly when the text does not fit.
template <class Char, class Call>
int run_both(std::size_t small_cap, Call call, std::basic_string<Char>& text) {
    std::basic_string<Char> small_text;
    int small = run_guarded<Char>(small_cap, call, small_text);
    int big = run_guarded<Char>(big_cap, call, text);
    if (small >= 0) {
        FUZZ_CHECK(big == small);
        FUZZ_CHECK(text == small_text);
    } else if (big >= 0) {
        FUZZ_CHECK(static_cast<std::size_t>(big) + 1 > small_cap);
    }
    return big;
}

// One integer conversion with every flag, width and size prefix the
// formatter shares with the C library, and an argument of every integer
// kind, against snprintf given the same value at the width the prefix
// (or the argument, for an address) says.
void integer_conversion(fuzz::reader& in) {
    const std::uint8_t flags = in.byte();
    const bool left = flags & 1, zero = flags & 2;
    const unsigned width = flags & 4 ? in.below(41) : 0;
    const int prefix = static_cast<int>(in.below(8));
    const char conv = conversions[in.below(5)];
    const std::uint32_t kind = in.below(6);
    const std::uint64_t value = in.u64();

    std::string conversion = "%";
    if (left) conversion += '-';
    if (zero) conversion += '0';
    if (width) conversion += std::to_string(width);
    conversion += size_prefixes[prefix];
    conversion += conv;
    const std::string format = "<" + conversion + ">";

    // The argument and the 64 bits the formatter holds it in.
    fmt::arg a(0);
    std::uint64_t bits = 0;
    switch (kind) {
    case 0:
        a = fmt::arg(static_cast<long long>(value));
        bits = value;
        break;
    case 1:
        a = fmt::arg(static_cast<unsigned long long>(value));
        bits = value;
        break;
    case 2:
        a = fmt::arg(static_cast<char16_t>(value));
        bits = static_cast<char16_t>(value);
        break;
    case 3:
        a = fmt::arg(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value)));
        bits = static_cast<std::uintptr_t>(value);
        break;
    case 4:
        a = fmt::arg(static_cast<int>(static_cast<std::int32_t>(value)));
        bits =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(value)));
        break;
    default:
        a = fmt::arg(static_cast<unsigned>(value));
        bits = static_cast<std::uint32_t>(value);
        break;
    }

    const bool whole =
        prefix == p_ll || prefix == p_i64 || prefix == p_z || prefix == p_i || kind == 3;
    const bool is_signed = conv == 'd' || conv == 'i';
    std::string c_spec = "<%";
    if (left) c_spec += '-';
    if (zero) c_spec += '0';
    if (width) c_spec += std::to_string(width);
    char expected[128];
    int n;
    if (whole) {
        c_spec += std::string("ll") + conv + ">";
        n = is_signed ? std::snprintf(expected, sizeof expected, c_spec.c_str(),
                                      static_cast<long long>(bits))
                      : std::snprintf(expected, sizeof expected, c_spec.c_str(),
                                      static_cast<unsigned long long>(bits));
    } else if (prefix == p_h) {
        c_spec += std::string("h") + conv + ">";
        const auto w = static_cast<std::uint16_t>(bits);
        n = is_signed ? std::snprintf(expected, sizeof expected, c_spec.c_str(),
                                      static_cast<int>(static_cast<std::int16_t>(w)))
                      : std::snprintf(expected, sizeof expected, c_spec.c_str(),
                                      static_cast<unsigned>(w));
    } else {
        c_spec += std::string(1, conv) + ">";
        const auto w = static_cast<std::uint32_t>(bits);
        n = is_signed ? std::snprintf(expected, sizeof expected, c_spec.c_str(),
                                      static_cast<int>(static_cast<std::int32_t>(w)))
                      : std::snprintf(expected, sizeof expected, c_spec.c_str(), w);
    }
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(bits));
    fuzz::context() = "format " + fuzz::quoted(format) + " kind " + std::to_string(kind) +
                      " bits " + hex + ", expected " +
                      fuzz::quoted(expected, static_cast<std::size_t>(n));

    const std::size_t cap = 1 + in.below(64);
    std::string text;
    int r = run_both<char>(
        cap, [&](char* out, std::size_t c) { return fmt::narrow(out, c, format.c_str(), {a}); },
        text);
    FUZZ_CHECK(r == n);
    FUZZ_CHECK(text == std::string(expected, static_cast<std::size_t>(n)));

    // Console text: the same characters as UTF-16 units.
    std::u16string units;
    r = run_both<char16_t>(
        cap, [&](char16_t* out, std::size_t c) { return fmt::wide(out, c, format.c_str(), {a}); },
        units);
    FUZZ_CHECK(r == n);
    FUZZ_CHECK(units == std::u16string(expected, expected + n));
}

// Texts taken from the input for the text arguments.
std::string narrow_text(fuzz::reader& in) {
    std::string s;
    for (std::uint32_t n = in.below(17); n > 0; --n) {
        char c = static_cast<char>(in.byte());
        if (c == 0) break;
        s += c;
    }
    return s;
}

std::u16string wide_text(fuzz::reader& in) {
    std::u16string s;
    for (std::uint32_t n = in.below(9); n > 0; --n) {
        auto u = static_cast<char16_t>(in.u16());
        if (u == 0) break;
        s += u;
    }
    return s;
}

// Any format and any argument list: never past the bound, -1 or the exact
// length, the same text at every capacity it fits in.
void any_format(fuzz::reader& in) {
    std::string format;
    for (std::uint32_t n = in.below(49); n > 0; --n) {
        char c = static_cast<char>(in.byte());
        if (c == 0) break;
        format += c;
    }
    // Storage of the text arguments for the whole call.
    std::string narrow_store[4];
    std::u16string wide_store[4];
    std::vector<fmt::arg> list;
    const std::uint32_t count = in.below(5);
    for (std::uint32_t i = 0; i < count; ++i) {
        switch (in.below(9)) {
        case 0:
            list.emplace_back(static_cast<int>(in.u32()));
            break;
        case 1:
            list.emplace_back(in.u32());
            break;
        case 2:
            list.emplace_back(static_cast<long long>(in.u64()));
            break;
        case 3:
            list.emplace_back(static_cast<unsigned long long>(in.u64()));
            break;
        case 4:
            list.emplace_back(static_cast<char16_t>(in.u16()));
            break;
        case 5:
            narrow_store[i] = narrow_text(in);
            list.emplace_back(narrow_store[i].c_str());
            break;
        case 6:
            wide_store[i] = wide_text(in);
            list.emplace_back(wide_store[i].c_str());
            break;
        case 7:
            list.emplace_back(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(in.u64())));
            break;
        default:
            // A null text prints as "(null)".
            if (in.byte() & 1)
                list.emplace_back(static_cast<const char*>(nullptr));
            else
                list.emplace_back(static_cast<const char16_t*>(nullptr));
            break;
        }
    }
    const std::size_t cap = in.below(97);
    fuzz::context() = "format " + fuzz::quoted(format) + " with " + std::to_string(count) +
                      " arguments, cap " + std::to_string(cap);

    // The initializer_list the formatter takes, over the vector's storage.
    auto call_narrow = [&](unsigned opts) {
        return [&, opts](char* out, std::size_t c) {
            switch (list.size()) {
            case 0:
                return fmt::narrow(out, c, format.c_str(), {}, opts);
            case 1:
                return fmt::narrow(out, c, format.c_str(), {list[0]}, opts);
            case 2:
                return fmt::narrow(out, c, format.c_str(), {list[0], list[1]}, opts);
            case 3:
                return fmt::narrow(out, c, format.c_str(), {list[0], list[1], list[2]}, opts);
            default:
                return fmt::narrow(out, c, format.c_str(), {list[0], list[1], list[2], list[3]},
                                   opts);
            }
        };
    };
    auto call_wide = [&](char16_t* out, std::size_t c) {
        switch (list.size()) {
        case 0:
            return fmt::wide(out, c, format.c_str(), {});
        case 1:
            return fmt::wide(out, c, format.c_str(), {list[0]});
        case 2:
            return fmt::wide(out, c, format.c_str(), {list[0], list[1]});
        case 3:
            return fmt::wide(out, c, format.c_str(), {list[0], list[1], list[2]});
        default:
            return fmt::wide(out, c, format.c_str(), {list[0], list[1], list[2], list[3]});
        }
    };

    std::string plain, escaped;
    std::u16string console;
    const int r_plain = run_both<char>(cap, call_narrow(fmt::none), plain);
    const int r_escaped = run_both<char>(cap, call_narrow(fmt::escape_wide), escaped);
    const int r_console = run_both<char16_t>(cap, call_wide, console);

    // Without a conversion the format is the text, and any argument is a
    // mismatch.
    if (format.find('%') == std::string::npos) {
        const int expected =
            list.empty() && format.size() + 1 <= big_cap ? static_cast<int>(format.size()) : -1;
        FUZZ_CHECK(r_plain == expected && r_escaped == expected && r_console == expected);
        if (expected >= 0) {
            FUZZ_CHECK(plain == format && escaped == format);
            FUZZ_CHECK(console.size() == format.size());
            for (std::size_t i = 0; i < format.size(); ++i)
                FUZZ_CHECK(console[i] == static_cast<unsigned char>(format[i]));
        }
    }
    // Escaping changes only %ls: without a wide text argument both 8-bit
    // calls give the same.
    bool has_wide = false;
    for (const fmt::arg& a : list)
        has_wide = has_wide || a.kind == fmt::arg::k_wide;
    if (!has_wide) {
        FUZZ_CHECK(r_plain == r_escaped);
        FUZZ_CHECK(plain == escaped);
    }
}

// %ls in 8-bit text: a unit above 0xFF has no 8-bit form and fails the
// call, escaped or not; otherwise the plain call copies the units as bytes
// (padded to the field width). Console text takes every unit.
void wide_text_conversion(fuzz::reader& in) {
    std::u16string text;
    for (std::uint32_t n = in.below(33); n > 0; --n) {
        auto u = static_cast<char16_t>(in.u16());
        if (u == 0) break;
        text += u;
    }
    const std::uint8_t flags = in.byte();
    if ((flags & 1) && !text.empty())
        text[in.below(static_cast<std::uint32_t>(text.size()))] |= 0x100;
    const bool left = flags & 2;
    const unsigned width = flags & 4 ? in.below(40) : 0;
    std::string conversion =
        std::string("%") + (left ? "-" : "") + (width ? std::to_string(width) : "");
    const std::string format = "[" + conversion + "ls]";
    const std::string console_format = "[" + conversion + "s]";
    fuzz::context() = "format " + fuzz::quoted(format) + " text " + fuzz::quoted(text);

    bool high = false;
    for (char16_t u : text)
        high = high || u > 0xFF;
    const std::size_t cap = 1 + in.below(80);
    std::string plain, escaped;
    const int r_plain = run_both<char>(
        cap,
        [&](char* out, std::size_t c) {
            return fmt::narrow(out, c, format.c_str(), {text.c_str()});
        },
        plain);
    const int r_escaped = run_both<char>(
        cap,
        [&](char* out, std::size_t c) {
            return fmt::narrow(out, c, format.c_str(), {text.c_str()}, fmt::escape_wide);
        },
        escaped);

    std::u16string padded = text;
    if (width > text.size()) {
        std::u16string fill(width - text.size(), u' ');
        padded = left ? text + fill : fill + text;
    }
    if (high) {
        FUZZ_CHECK(r_plain == -1);
        FUZZ_CHECK(r_escaped == -1);
    } else {
        FUZZ_CHECK(r_plain >= 0);
        FUZZ_CHECK(r_escaped >= 0);
        std::string expected = "[";
        for (char16_t u : padded)
            expected += static_cast<char>(u);
        expected += "]";
        FUZZ_CHECK(plain == expected);
    }

    std::u16string console;
    const int r_console = run_both<char16_t>(
        cap,
        [&](char16_t* out, std::size_t c) {
            return fmt::wide(out, c, console_format.c_str(), {text.c_str()});
        },
        console);
    FUZZ_CHECK(r_console >= 0);
    FUZZ_CHECK(console == u"[" + padded + u"]");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reader in(data, size);
    switch (in.byte() % 3) {
    case 0:
        integer_conversion(in);
        break;
    case 1:
        any_format(in);
        break;
    default:
        wide_text_conversion(in);
        break;
    }
    return 0;
}
