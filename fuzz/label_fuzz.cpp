// make_label on arbitrary bytes: the rewritten text, the label and where it
// starts, against a reference written from the routine's contract.
#include "codegen/label.h"
#include "common.h"

namespace {

bool is_kept(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_letter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// [A-Za-z_][A-Za-z0-9_]*
bool is_identifier(const char* s, std::size_t n) {
    if (n == 0) return false;
    auto first = static_cast<unsigned char>(s[0]);
    if (!is_letter(first) && first != '_') return false;
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (!is_kept(c) && c != '_') return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input, terminated, with whatever follows its first zero byte left
    // in the buffer: the routine must stop at the terminator.
    fuzz::guarded<char> buffer(size + 1);
    std::memcpy(buffer.data(), data, size);
    buffer[size] = '\0';
    const std::string given(reinterpret_cast<const char*>(data), size);
    const std::size_t len = std::strlen(buffer.data());
    fuzz::context() = "make_label(" + fuzz::quoted(given.data(), len) + ")";

    char* const text = buffer.data();
    const char* const label = codegen::make_label(text);

    // Nothing past the terminator, nor the terminator itself, is touched.
    FUZZ_CHECK(std::memcmp(text + len, given.data() + len, size - len) == 0);
    FUZZ_CHECK(text[len] == '\0');
    FUZZ_CHECK(buffer.guard_intact());

    // The label lies within the text.
    FUZZ_CHECK(label >= text && label <= text + len);
    if (len == 0) {
        FUZZ_CHECK(label == text);
        return 0;
    }

    // The rewritten text: an identifier of the same length, byte for byte
    // the kept characters of the input with '_' for everything else, and a
    // first byte that is a letter or '_'.
    FUZZ_CHECK(std::strlen(text) == len);
    FUZZ_CHECK(is_identifier(text, len));
    for (std::size_t i = 0; i < len; ++i) {
        auto c = static_cast<unsigned char>(given[i]);
        char expected = (i == 0 ? is_letter(c) : is_kept(c)) ? static_cast<char>(c) : '_';
        FUZZ_CHECK(text[i] == expected);
    }

    // The label is a non-empty identifier ending where the text ends.
    const std::size_t label_len = std::strlen(label);
    FUZZ_CHECK(label + label_len == text + len);
    FUZZ_CHECK(is_identifier(label, label_len));

    // Where it starts: just after the last separator, or on the '_' that
    // replaced that separator when the segment after it does not start
    // with a letter or '_' (or is empty). A '/' in front is replaced before
    // the walk and so separates nothing; a '\\' in front is not below 'A'
    // and is therefore seen as a separator.
    std::size_t start = 0;
    for (std::size_t i = 0; i < len; ++i) {
        bool separator = given[i] == '\\' || (given[i] == '/' && i > 0);
        if (separator) start = i + 1;
    }
    if (start != 0) {
        auto at = static_cast<unsigned char>(text[start]);
        if (!(is_letter(at) || at == '_')) --start;
    }
    FUZZ_CHECK(label == text + start);
    return 0;
}
