// Keeping the identifiers of the generated code legal and distinct: names
// that the compilers reserve or that the generated code itself uses get a
// trailing '_', and a name already taken in its scope gets a numeric suffix.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codegen {

// True for a name that generated code may not use as it is: a keyword or
// reserved token of the compilers consumers use, a macro of their standard
// headers or one they predefine (reserved_names.inc, made by
// tools/reserved_names.py), a name the generated code uses itself (all,
// ko_res_data, qsort, ...), or an enumerator its records name
// (HTTP_CONTENT_TYPE_..., TXT_ENCODING_...).
bool is_reserved(const char* name);

// The list of compiler-reserved names, for the tests that prove it.
std::size_t reserved_name_count();
const char* reserved_name(std::size_t i);

// The identifiers given out so far, per scope, in storage taken once when
// the run starts: no allocation per file.
class name_table {
  public:
    // Slots and name bytes; past them, names cannot be checked.
    static constexpr std::uint32_t slot_count = 1u << 17;
    static constexpr std::uint32_t max_names = slot_count / 4 * 3;
    static constexpr std::uint32_t pool_bytes = 4u << 20;

    // The scope of the data arrays (namespace ko_res_data).
    static constexpr std::uint32_t data_scope = 0xFFFFFFFFu;

    name_table() = default;
    ~name_table();
    name_table(const name_table&) = delete;
    name_table& operator=(const name_table&) = delete;

    // Takes the storage; false when it cannot be had.
    bool init();

    enum result { added, taken, full };
    // Adds the name to the scope unless it is there already.
    result add(std::uint32_t scope, const char* name, std::size_t len);

  private:
    struct slot {
        std::uint32_t scope;
        std::uint32_t hash;
        std::uint32_t offset; // into the pool, plus one; 0 for an empty slot
        std::uint32_t len;
    };
    void* block_ = nullptr;
    slot* slots_ = nullptr;
    char* pool_ = nullptr;
    std::uint32_t used_ = 0;
    std::uint32_t pool_used_ = 0;
};

// Makes the identifier in buf (terminated, length len, capacity cap bytes)
// free in the scope: a reserved name first takes a trailing '_' (as many as
// it takes to be no longer reserved), then a
// name already taken takes "_2", "_3" and so on. Returns the new length and
// sets renamed when a number was added; -1 when the table is full or the
// name does not fit buf.
long claim_identifier(name_table& names, std::uint32_t scope, char* buf, std::size_t len,
                      std::size_t cap, bool* renamed);

// Says on the console that the name of path was made distinct as name.
void report_rename(const char16_t* path, const char* name);

} // namespace codegen
