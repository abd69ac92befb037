// The tables and the header of an ELF64 relocatable object (little-endian,
// x86-64 or AArch64). Sections, in this order:
//   0 the null section
//   1 .rodata           the arrays: SHF_ALLOC only (read-only, not code)
//   2 .comment          the marker
//   3 .note.GNU-stack   empty: the object needs no executable stack
//   4 .symtab           the null symbol, then one global object per array
//   5 .strtab           the array names
//   6 .shstrtab         the section names
// File order: header, .comment, .rodata, .symtab, .strtab, .shstrtab, the
// section header table. No relocations: the arrays hold only bytes.
#include <cstring>

#include "codegen/object_bytes.h"
#include "codegen/object_layout.h"

namespace codegen {

namespace {

constexpr std::uint32_t section_header_bytes = 64;
constexpr std::uint32_t symbol_bytes = 24;
constexpr std::uint16_t section_count = 7;
constexpr std::uint16_t data_index = 1;
constexpr std::uint16_t strtab_index = 5;
constexpr std::uint16_t shstrtab_index = 6;

constexpr std::uint32_t sht_progbits = 1, sht_symtab = 2, sht_strtab = 3;
constexpr std::uint64_t shf_alloc = 0x2, shf_merge = 0x10, shf_strings = 0x20;
constexpr unsigned char stb_global = 1, stt_object = 1;

// The section names, each at the offset the section headers give.
constexpr char section_names[] =
    "\0.rodata\0.comment\0.note.GNU-stack\0.symtab\0.strtab\0.shstrtab";
constexpr std::uint32_t name_rodata = 1, name_comment = 9, name_note = 18, name_symtab = 34,
                        name_strtab = 42, name_shstrtab = 50;

struct section {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t flags;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t link;
    std::uint32_t info;
    std::uint64_t align;
    std::uint64_t entry_size;
};

bool put_section_header(object_writer& w, const section& s) {
    unsigned char h[section_header_bytes] = {};
    put_le32(h, s.name);
    put_le32(h + 4, s.type);
    put_le64(h + 8, s.flags);
    // sh_addr (16) stays 0: an object's sections have no address yet.
    put_le64(h + 24, s.offset);
    put_le64(h + 32, s.size);
    put_le32(h + 40, s.link);
    put_le32(h + 44, s.info);
    put_le64(h + 48, s.align);
    put_le64(h + 56, s.entry_size);
    return put_table(w, h, sizeof h);
}

bool put_symbol(object_writer& w, std::uint32_t name, const staged_array& a) {
    unsigned char s[symbol_bytes] = {};
    put_le32(s, name);
    s[4] = static_cast<unsigned char>(stb_global << 4 | stt_object);
    // st_other (5) 0: default visibility, as the arrays of the text output.
    put_le16(s + 6, data_index);
    put_le64(s + 8, a.offset);
    put_le64(s + 16, a.symbol_size);
    return put_table(w, s, sizeof s);
}

void make_header(const object_writer& w, std::uint64_t section_table,
                 unsigned char (&h)[elf_header_bytes]) {
    std::memset(h, 0, sizeof h);
    h[0] = 0x7f;
    h[1] = 'E';
    h[2] = 'L';
    h[3] = 'F';
    h[4] = 2; // ELFCLASS64
    h[5] = 1; // ELFDATA2LSB
    h[6] = 1; // EV_CURRENT
    // EI_OSABI (7) 0: System V; the rest of e_ident is padding.
    put_le16(h + 16, 1); // ET_REL
    put_le16(h + 18, object_machine(w.format));
    put_le32(h + 20, 1); // EV_CURRENT
    // e_entry (24) and e_phoff (32) 0: no entry point, no program headers.
    put_le64(h + 40, section_table);
    // e_flags (48) 0.
    put_le16(h + 52, elf_header_bytes);
    // e_phentsize (54) and e_phnum (56) 0.
    put_le16(h + 58, section_header_bytes);
    put_le16(h + 60, section_count);
    put_le16(h + 62, shstrtab_index);
}

} // namespace

bool finish_elf(object_writer& w) {
    // The symbol table: the null symbol, then the arrays in their order,
    // each named at its place in the string table.
    std::uint64_t symtab_offset = w.file_size;
    staged_array a;
    if (!put_table_zeros(w, symbol_bytes) || !rewind_staging(w)) return false;
    std::uint64_t name_at = 1;
    for (std::uint64_t i = 0; i < w.array_count; ++i) {
        if (!next_staged(w, a, false) || !put_symbol(w, static_cast<std::uint32_t>(name_at), a))
            return false;
        name_at += a.name_len + 1;
    }
    std::uint64_t symtab_size = w.file_size - symtab_offset;

    // The string table: a zero byte, then every name with its terminator.
    std::uint64_t strtab_offset = w.file_size;
    if (!put_table_zeros(w, 1) || !rewind_staging(w)) return false;
    for (std::uint64_t i = 0; i < w.array_count; ++i)
        if (!next_staged(w, a, true)) return false;
    std::uint64_t strtab_size = w.file_size - strtab_offset;

    std::uint64_t shstrtab_offset = w.file_size;
    if (!put_table(w, section_names, sizeof section_names)) return false;
    std::uint64_t section_table = round_up(w.file_size, 8);
    if (!put_table_zeros(w, section_table - w.file_size)) return false;

    std::uint64_t marker_at = marker_offset(w.format);
    // sh_info of the symbol table: the index of its first global symbol.
    const section sections[section_count] = {
        {},
        {name_rodata, sht_progbits, shf_alloc, w.data_offset, w.data_size, 0, 0, data_alignment, 0},
        {name_comment, sht_progbits, shf_merge | shf_strings, marker_at, marker_bytes, 0, 0, 1, 1},
        {name_note, sht_progbits, 0, symtab_offset, 0, 0, 0, 1, 0},
        {name_symtab, sht_symtab, 0, symtab_offset, symtab_size, strtab_index, 1, 8, symbol_bytes},
        {name_strtab, sht_strtab, 0, strtab_offset, strtab_size, 0, 0, 1, 0},
        {name_shstrtab, sht_strtab, 0, shstrtab_offset, sizeof section_names, 0, 0, 1, 0},
    };
    for (const section& s : sections)
        if (!put_section_header(w, s)) return false;
    if (!flush_table(w)) return false;

    unsigned char header[elf_header_bytes];
    make_header(w, section_table, header);
    return put_header(w, header, sizeof header);
}

} // namespace codegen
