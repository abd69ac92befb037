#include "codegen/identifiers.h"

#include <cstring>

#include "codegen/content_type.h"
#include "codegen/text_encoding.h"
#include "fileio/console.h"
#include "platform/sys.h"

namespace codegen {

namespace {

// The names the generated code itself uses: the namespaces it opens, the
// names it defines in them, and what it names unqualified from inside them
// (a record of the same name would be found first). Sorted by bytes.
const char* const own_names[] = {
    "ARRAYSIZE",   "all",         "all_length", "ko_res", "ko_res_compare", "ko_res_data",
    "ko_res_path", "ko_resource", "qsort",      "size_t", "sort_all",       "uint64_t",
};

// What the compilers and their headers reserve: keywords, extension
// keywords, preprocessor operators and every macro of the standard headers,
// as tools/reserved_names.py found them. Sorted by bytes.
const char* const compiler_names[] = {
#include "codegen/reserved_names.inc"
};

template <std::size_t n> bool listed(const char* const (&names)[n], const char* name) {
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        int c = std::strcmp(name, names[mid]);
        if (c == 0) return true;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return false;
}

// The enumerators records name: a record or namespace of that name would
// be found first from inside ko_res. Only the names themselves, so that a
// trailing '_' frees any of them.
bool is_enumerator(const char* name) {
    if (std::strncmp(name, "HTTP_CONTENT_TYPE_", 18) == 0) {
        for (const char* n : content_type_names)
            if (std::strcmp(name, n) == 0) return true;
    } else if (std::strncmp(name, "TXT_ENCODING_", 13) == 0) {
        for (const char* n : encoding_names)
            if (std::strcmp(name, n) == 0) return true;
    }
    return false;
}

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
    return listed(own_names, name) || listed(compiler_names, name) || is_enumerator(name);
}

std::size_t reserved_name_count() {
    return sizeof compiler_names / sizeof compiler_names[0];
}

const char* reserved_name(std::size_t i) {
    return compiler_names[i];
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
    // A reserved name takes a trailing '_', again while that is reserved
    // too (__attribute_ and __attribute__ are both listed).
    while (is_reserved(buf)) {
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

void report_rename(const char16_t* path, const char* name) {
    con::report(con::msg::progress, "renamed duplicate name [%s] to [%hs]\n", {path, name});
}

} // namespace codegen
