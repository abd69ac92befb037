#include "codegen/identifiers.h"

#include <cstring>

#include "platform/sys.h"

namespace codegen {

namespace {

// C++ keywords and alternative tokens, the names the generated code uses,
// and the macros of the C headers the generated code needs (NULL,
// INT32_MAX, ...) with the compilers' predefined ones (__LINE__, linux,
// ...). Sorted by bytes, for a binary search.
const char* const reserved[] = {
    "EOF",
    "EXIT_FAILURE",
    "EXIT_SUCCESS",
    "INT16_MAX",
    "INT16_MIN",
    "INT32_MAX",
    "INT32_MIN",
    "INT64_MAX",
    "INT64_MIN",
    "INT8_MAX",
    "INT8_MIN",
    "INTMAX_MAX",
    "INTMAX_MIN",
    "INTPTR_MAX",
    "INTPTR_MIN",
    "INT_FAST16_MAX",
    "INT_FAST16_MIN",
    "INT_FAST32_MAX",
    "INT_FAST32_MIN",
    "INT_FAST64_MAX",
    "INT_FAST64_MIN",
    "INT_FAST8_MAX",
    "INT_FAST8_MIN",
    "INT_LEAST16_MAX",
    "INT_LEAST16_MIN",
    "INT_LEAST32_MAX",
    "INT_LEAST32_MIN",
    "INT_LEAST64_MAX",
    "INT_LEAST64_MIN",
    "INT_LEAST8_MAX",
    "INT_LEAST8_MIN",
    "MB_CUR_MAX",
    "NULL",
    "PTRDIFF_MAX",
    "PTRDIFF_MIN",
    "RAND_MAX",
    "SIG_ATOMIC_MAX",
    "SIG_ATOMIC_MIN",
    "SIZE_MAX",
    "UINT16_MAX",
    "UINT32_MAX",
    "UINT64_MAX",
    "UINT8_MAX",
    "UINTMAX_MAX",
    "UINTPTR_MAX",
    "UINT_FAST16_MAX",
    "UINT_FAST32_MAX",
    "UINT_FAST64_MAX",
    "UINT_FAST8_MAX",
    "UINT_LEAST16_MAX",
    "UINT_LEAST32_MAX",
    "UINT_LEAST64_MAX",
    "UINT_LEAST8_MAX",
    "WCHAR_MAX",
    "WCHAR_MIN",
    "WINT_MAX",
    "WINT_MIN",
    "_MSC_VER",
    "_WIN32",
    "_WIN64",
    "__COUNTER__",
    "__DATE__",
    "__FILE__",
    "__FUNCTION__",
    "__GNUC__",
    "__LINE__",
    "__PRETTY_FUNCTION__",
    "__STDC_HOSTED__",
    "__STDC_VERSION__",
    "__STDC__",
    "__TIME__",
    "__clang__",
    "__cplusplus",
    "__func__",
    "__i386__",
    "__linux__",
    "__unix__",
    "__x86_64__",
    "alignas",
    "alignof",
    "all",
    "all_length",
    "and",
    "and_eq",
    "asm",
    "assert",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char16_t",
    "char32_t",
    "char8_t",
    "class",
    "co_await",
    "co_return",
    "co_yield",
    "compl",
    "concept",
    "const",
    "const_cast",
    "consteval",
    "constexpr",
    "constinit",
    "continue",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "errno",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "i386",
    "if",
    "inline",
    "int",
    "ko_res",
    "ko_res_compare",
    "ko_res_data",
    "ko_res_path",
    "ko_resource",
    "linux",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "offsetof",
    "operator",
    "or",
    "or_eq",
    "private",
    "protected",
    "public",
    "qsort",
    "register",
    "reinterpret_cast",
    "requires",
    "return",
    "short",
    "signed",
    "size_t",
    "sizeof",
    "sort_all",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "uint64_t",
    "union",
    "unix",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
};

std::uint32_t hash_of(std::uint32_t scope, const char* name, std::size_t len) {
    std::uint32_t h = 2166136261u ^ scope;
    for (std::size_t i = 0; i < len; ++i) {
        h ^= static_cast<unsigned char>(name[i]);
        h *= 16777619u;
    }
    return h;
}

} // namespace

bool is_reserved(const char* name) {
    // The enumerators every record names.
    if (std::strncmp(name, "HTTP_CONTENT_TYPE_", 18) == 0 ||
        std::strncmp(name, "TXT_ENCODING_", 13) == 0)
        return true;
    std::size_t lo = 0, hi = sizeof reserved / sizeof reserved[0];
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        int c = std::strcmp(name, reserved[mid]);
        if (c == 0) return true;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return false;
}

name_table::~name_table() {
    if (block_) sys::api().heap_free(block_);
}

bool name_table::init() {
    std::size_t bytes = slot_count * sizeof(slot) + pool_bytes;
    block_ = sys::api().heap_alloc(bytes);
    if (!block_) return false;
    slots_ = static_cast<slot*>(block_);
    pool_ = static_cast<char*>(block_) + slot_count * sizeof(slot);
    std::memset(slots_, 0, slot_count * sizeof(slot));
    return true;
}

name_table::result name_table::add(std::uint32_t scope, const char* name, std::size_t len) {
    if (!slots_) return full;
    std::uint32_t h = hash_of(scope, name, len);
    std::uint32_t i = h & (slot_count - 1);
    for (;; i = (i + 1) & (slot_count - 1)) {
        slot& s = slots_[i];
        if (s.offset == 0) break;
        if (s.hash == h && s.scope == scope && s.len == len &&
            std::memcmp(pool_ + s.offset - 1, name, len) == 0)
            return taken;
    }
    if (used_ >= max_names || len > pool_bytes - pool_used_) return full;
    std::memcpy(pool_ + pool_used_, name, len);
    slots_[i] = {scope, h, pool_used_ + 1, static_cast<std::uint32_t>(len)};
    pool_used_ += static_cast<std::uint32_t>(len);
    ++used_;
    return added;
}

long claim_identifier(name_table& names, std::uint32_t scope, char* buf, std::size_t len,
                      std::size_t cap, bool* renamed) {
    *renamed = false;
    if (is_reserved(buf)) {
        if (len + 2 > cap) return -1;
        buf[len++] = '_';
        buf[len] = 0;
    }
    std::size_t base = len;
    for (std::uint32_t n = 2;; ++n) {
        name_table::result r = names.add(scope, buf, len);
        if (r == name_table::added) return static_cast<long>(len);
        if (r == name_table::full) return -1;
        // Taken: try the next number after the base name.
        char digits[12];
        int d = 0;
        for (std::uint32_t v = n; v; v /= 10)
            digits[d++] = static_cast<char>('0' + v % 10);
        if (base + 1 + d + 1 > cap) return -1;
        len = base;
        buf[len++] = '_';
        while (d > 0)
            buf[len++] = digits[--d];
        buf[len] = 0;
        *renamed = true;
    }
}

} // namespace codegen
