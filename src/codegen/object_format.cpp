/*
 * Maps each object_format to one row of a constant table indexed by the enum's value. Every
 * per-format query reads its answer from that row. parse_object_format walks the same rows to turn
 * a command-line name back into the enum.
 */
#include "codegen/object_format.h"

#include "fileio/wide_text.h"

namespace codegen {

namespace {

// One row per format. name is the wide spelling parse_object_format compares against, and
// narrow_name is the same text returned for messages.
struct format_row {
    const char16_t* name;
    const char* narrow_name;
    const char16_t* suffix;
    std::uint16_t machine;
    bool elf;
    bool underscore;
};

// EM_X86_64 62, EM_AARCH64 183; IMAGE_FILE_MACHINE_AMD64 0x8664,
// IMAGE_FILE_MACHINE_I386 0x14c. In the order of object_format.
constexpr format_row rows[object_format_count] = {
    {u"elf64-x86-64", "elf64-x86-64", u".o", 62, true, false},
    {u"elf64-aarch64", "elf64-aarch64", u".o", 183, true, false},
    {u"coff-x86-64", "coff-x86-64", u".obj", 0x8664, false, false},
    {u"coff-i386", "coff-i386", u".obj", 0x14c, false, true},
};

// There is no range check: f must be one of the object_format_count enumerators, because it is
// used directly as the array index.
const format_row& row(object_format f) {
    return rows[static_cast<std::uint32_t>(f)];
}

} // namespace

const char* object_format_name(object_format f) {
    return row(f).narrow_name;
}

const char* object_format_names() {
    return "elf64-x86-64, elf64-aarch64, coff-x86-64, coff-i386";
}

// Compares name with each row's wide name in enum order. On the first match it stores that row's
// index as the format; when nothing matches, out is never written.
bool parse_object_format(const char16_t* name, object_format* out) {
    for (std::uint32_t i = 0; i < object_format_count; ++i) {
        if (same_wide_text(name, rows[i].name)) {
            *out = static_cast<object_format>(i);
            return true;
        }
    }
    return false;
}

const char16_t* object_file_suffix(object_format f) {
    return row(f).suffix;
}

bool is_elf(object_format f) {
    return row(f).elf;
}

std::uint16_t object_machine(object_format f) {
    return row(f).machine;
}

bool prefixes_underscore(object_format f) {
    return row(f).underscore;
}

} // namespace codegen
