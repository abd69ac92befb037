// The tables and the headers of a COFF object (x86-64 or i386), as MSVC's
// link and the GNU linkers for Windows take it. Sections:
//   1 .rdata     the arrays: initialised data, read-only, 16-byte aligned
//   2 .comment   the marker: link information the linkers leave out
// Symbols, in this order: on i386 "@feat.00" (absolute, value 1: the object
// holds no exception handlers and so suits /SAFESEH images); the section
// symbol of .rdata with its auxiliary record; one external symbol in
// section 1 per array. A name of up to 8 bytes stands in its symbol
// record; a longer one in the string table behind the symbols.
// File order: file header, section headers, marker, .rdata, symbol table,
// string table. No relocations: the arrays hold only bytes.
#include <cstring>

#include "codegen/object_bytes.h"
#include "codegen/object_layout.h"

namespace codegen {

namespace {

constexpr std::uint32_t symbol_bytes = 18;
constexpr std::int16_t data_section = 1;
constexpr std::int16_t absolute_section = -1; // IMAGE_SYM_ABSOLUTE
constexpr unsigned char class_external = 2, class_static = 3;

// IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_ALIGN_16BYTES |
// IMAGE_SCN_MEM_READ.
constexpr std::uint32_t data_characteristics = 0x00000040u | 0x00500000u | 0x40000000u;
// IMAGE_SCN_LNK_INFO | IMAGE_SCN_LNK_REMOVE | IMAGE_SCN_ALIGN_1BYTES, as
// link information that is not part of the image.
constexpr std::uint32_t marker_characteristics = 0x00000200u | 0x00000800u | 0x00100000u;

// Bit 0 of @feat.00: the object is safe for /SAFESEH.
constexpr std::uint32_t feat_safeseh = 1;

bool put_symbol(object_writer& w, const unsigned char (&name)[8], std::uint32_t value,
                std::int16_t section, unsigned char storage_class, unsigned char aux_count) {
    unsigned char s[symbol_bytes] = {};
    std::memcpy(s, name, 8);
    put_le32(s + 8, value);
    put_le16(s + 12, static_cast<std::uint16_t>(section));
    // Type (14) 0: not a function.
    s[16] = storage_class;
    s[17] = aux_count;
    return put_table(w, s, sizeof s);
}

void short_name(const char* text, unsigned char (&name)[8]) {
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text, std::strlen(text));
}

bool put_fixed_symbols(object_writer& w) {
    unsigned char name[8];
    if (prefixes_underscore(w.format)) {
        short_name("@feat.00", name);
        if (!put_symbol(w, name, feat_safeseh, absolute_section, class_static, 0)) return false;
    }
    short_name(".rdata", name);
    if (!put_symbol(w, name, 0, data_section, class_static, 1)) return false;
    // The section definition: its length; no relocations, no line numbers,
    // no checksum, not a COMDAT.
    unsigned char aux[symbol_bytes] = {};
    put_le32(aux, static_cast<std::uint32_t>(w.data_size));
    return put_table(w, aux, sizeof aux);
}

std::uint32_t fixed_symbol_count(object_format f) {
    return prefixes_underscore(f) ? 3 : 2;
}

// The symbol of one array: its name in place or its offset in the string
// table (long names start at offset 4, behind the table's size field).
bool put_array_symbol(object_writer& w, const staged_array& a, std::uint64_t* name_at) {
    unsigned char name[8] = {};
    std::uint32_t underscore = prefixes_underscore(w.format) ? 1 : 0;
    if (a.name_len + underscore <= 8) {
        if (underscore) name[0] = '_';
        std::memcpy(name + underscore, a.head, a.name_len);
    } else {
        put_le32(name + 4, static_cast<std::uint32_t>(*name_at));
        *name_at += string_table_bytes(w.format, a.name_len);
    }
    return put_symbol(w, name, static_cast<std::uint32_t>(a.offset), data_section, class_external,
                      0);
}

void put_section_header(unsigned char* h, const char* name, std::uint32_t size,
                        std::uint32_t offset, std::uint32_t characteristics) {
    std::memcpy(h, name, std::strlen(name));
    // VirtualSize (8) and VirtualAddress (12) 0 in an object.
    put_le32(h + 16, size);
    put_le32(h + 20, offset);
    // Relocations and line numbers (24 to 35): none.
    put_le32(h + 36, characteristics);
}

} // namespace

bool finish_coff(object_writer& w) {
    std::uint64_t symtab_offset = w.file_size;
    if (!put_fixed_symbols(w) || !rewind_staging(w)) return false;
    staged_array a;
    std::uint64_t name_at = 4;
    for (std::uint64_t i = 0; i < w.array_count; ++i)
        if (!next_staged(w, a, false) || !put_array_symbol(w, a, &name_at)) return false;

    // The string table: its size (the size field included), then the long
    // names in the order of their symbols.
    unsigned char size_field[4];
    put_le32(size_field, static_cast<std::uint32_t>(4 + w.name_bytes));
    if (!put_table(w, size_field, 4) || !rewind_staging(w)) return false;
    for (std::uint64_t i = 0; i < w.array_count; ++i)
        if (!next_staged(w, a, true)) return false;
    if (!flush_table(w)) return false;

    unsigned char header[coff_headers_bytes] = {};
    put_le16(header, object_machine(w.format));
    put_le16(header + 2, coff_section_count);
    // TimeDateStamp (4) 0: the same input gives the same object.
    put_le32(header + 8, static_cast<std::uint32_t>(symtab_offset));
    put_le32(header + 12, static_cast<std::uint32_t>(fixed_symbol_count(w.format) + w.array_count));
    // SizeOfOptionalHeader (16) and Characteristics (18) 0.
    unsigned char* sections = header + coff_header_bytes;
    // Raw data of an empty section has no place in the file.
    std::uint32_t data_at = w.data_size ? static_cast<std::uint32_t>(w.data_offset) : 0;
    put_section_header(sections, ".rdata", static_cast<std::uint32_t>(w.data_size), data_at,
                       data_characteristics);
    put_section_header(sections + coff_section_header_bytes, ".comment", marker_bytes,
                       marker_offset(w.format), marker_characteristics);
    return put_header(w, header, sizeof header);
}

} // namespace codegen
