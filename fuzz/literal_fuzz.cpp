// The literal escaper (%ls of 8-bit text with fmt::escape_wide): the body it
// writes, read back by the rules of a C++ string literal, is exactly the
// input; it holds printable ASCII only, and no "??" (so no trigraph) forms.
#include "common.h"
#include "fileio/format.h"

namespace {

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the body of a narrow string literal "..." as the compiler would:
// the simple escapes, octal escapes of one to three digits and hex escapes
// of any length. False, with the reason, when the body would not compile
// as the body of one literal or holds a value that is no 8-bit unit.
bool unescape(const std::string& body, std::u16string& out, const char*& why) {
    out.clear();
    for (std::size_t i = 0; i < body.size();) {
        const char c = body[i];
        if (c == '"') return why = "a quote would end the literal", false;
        if (c == '\n' || c == '\r') return why = "a line break inside the literal", false;
        if (c != '\\') {
            out += static_cast<char16_t>(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        if (++i == body.size()) return why = "a backslash at the end escapes the quote", false;
        const char e = body[i];
        unsigned value = 0;
        switch (e) {
        case '\\':
        case '"':
        case '?':
        case '\'':
            value = static_cast<unsigned char>(e);
            ++i;
            break;
        case 'a':
            value = 7;
            ++i;
            break;
        case 'b':
            value = 8;
            ++i;
            break;
        case 'f':
            value = 12;
            ++i;
            break;
        case 'n':
            value = 10;
            ++i;
            break;
        case 'r':
            value = 13;
            ++i;
            break;
        case 't':
            value = 9;
            ++i;
            break;
        case 'v':
            value = 11;
            ++i;
            break;
        case 'x': {
            ++i;
            std::size_t digits = 0;
            while (i < body.size() && hex_value(body[i]) >= 0) {
                value = value * 16 + static_cast<unsigned>(hex_value(body[i++]));
                if (value > 0xFF) return why = "a hex escape above 0xFF", false;
                ++digits;
            }
            if (digits == 0) return why = "\\x without a digit", false;
            break;
        }
        default:
            if (!is_octal(e)) return why = "an unknown escape", false;
            for (int k = 0; k < 3 && i < body.size() && is_octal(body[i]); ++k)
                value = value * 8 + static_cast<unsigned>(body[i++] - '0');
            if (value > 0xFF) return why = "an octal escape above 0xFF", false;
            break;
        }
        if (value == 0) return why = "a zero unit would end the text", false;
        out += static_cast<char16_t>(value);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every unit from 1 to 0xFF; the zero byte has no place in a terminated
    // text and is left out.
    std::u16string text;
    for (std::size_t i = 0; i < size && text.size() < 4096; ++i)
        if (data[i] != 0) text += static_cast<char16_t>(data[i]);
    fuzz::context() = "escape " + fuzz::quoted(text);

    // Room for the longest body, four characters a unit, and one byte
    // more: the call must then succeed.
    const std::size_t cap = 4 * text.size() + 1;
    fuzz::guarded<char> out(cap);
    const int n = fmt::narrow(out.data(), cap, "%ls", {text.c_str()}, fmt::escape_wide);
    FUZZ_CHECK(out.guard_intact());
    FUZZ_CHECK(n >= 0);
    FUZZ_CHECK(static_cast<std::size_t>(n) < cap && out[static_cast<std::size_t>(n)] == '\0');
    const std::string body(out.data(), static_cast<std::size_t>(n));
    fuzz::context() += " -> " + fuzz::quoted(body);

    for (char c : body)
        FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
    FUZZ_CHECK(body.find("??") == std::string::npos);

    std::u16string back;
    const char* why = "";
    const bool read = unescape(body, back, why);
    if (!read) fuzz::context() += std::string(": ") + why;
    FUZZ_CHECK(read);
    FUZZ_CHECK(back == text);

    // One byte short of the body and its terminator: -1, within bounds.
    if (n > 0) {
        const std::size_t short_cap = static_cast<std::size_t>(n);
        fuzz::guarded<char> tight(short_cap);
        FUZZ_CHECK(fmt::narrow(tight.data(), short_cap, "%ls", {text.c_str()}, fmt::escape_wide) ==
                   -1);
        FUZZ_CHECK(tight.guard_intact());
    }
    // Exactly enough: the same body.
    fuzz::guarded<char> exact(static_cast<std::size_t>(n) + 1);
    FUZZ_CHECK(fmt::narrow(exact.data(), static_cast<std::size_t>(n) + 1, "%ls", {text.c_str()},
                           fmt::escape_wide) == n);
    FUZZ_CHECK(std::memcmp(exact.data(), body.c_str(), static_cast<std::size_t>(n) + 1) == 0);
    FUZZ_CHECK(exact.guard_intact());
    return 0;
}
