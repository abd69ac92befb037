#include "codegen/identifiers.h"

#include <cstring>

#include "platform/sys.h"

namespace codegen {

namespace {

// Sorted, for a binary search.
const char* const reserved[] = {
    "alignas",      "alignof",    "all",          "all_length",   "and",
    "and_eq",       "asm",        "auto",         "bitand",       "bitor",
    "bool",         "break",      "case",         "catch",        "char",
    "char16_t",     "char32_t",   "char8_t",      "class",        "co_await",
    "co_return",    "co_yield",   "compl",        "concept",      "const",
    "const_cast",   "consteval",  "constexpr",    "constinit",    "continue",
    "decltype",     "default",    "delete",       "do",           "double",
    "dynamic_cast", "else",       "enum",         "explicit",     "export",
    "extern",       "false",      "float",        "for",          "friend",
    "goto",         "if",         "inline",       "int",          "ko_res",
    "ko_res_compare", "ko_res_data", "ko_resource", "long",       "mutable",
    "namespace",    "new",        "noexcept",     "not",          "not_eq",
    "nullptr",      "operator",   "or",           "or_eq",        "private",
    "protected",    "public",     "qsort",        "register",     "reinterpret_cast",
    "requires",     "return",     "short",        "signed",       "size_t",
    "sizeof",       "sort_all",   "static",       "static_assert", "static_cast",
    "struct",       "switch",     "template",     "this",         "thread_local",
    "throw",        "true",       "try",          "typedef",      "typeid",
    "typename",     "uint64_t",   "union",        "unsigned",     "using",
    "virtual",      "void",       "volatile",     "wchar_t",      "while",
    "xor",          "xor_eq",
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
        for (std::uint32_t v = n; v; v /= 10) digits[d++] = static_cast<char>('0' + v % 10);
        if (base + 1 + d + 1 > cap) return -1;
        len = base;
        buf[len++] = '_';
        while (d > 0) buf[len++] = digits[--d];
        buf[len] = 0;
        *renamed = true;
    }
}

} // namespace codegen
