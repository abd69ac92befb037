/*
 * Parses the raw bytes of an object file into an object_file. read_object picks ELF by its magic
 * and class bytes and treats anything else long enough as COFF, then hands one shared fields
 * reader to read_elf or read_coff. Every read goes through fields, which checks bounds and sets
 * failed instead of throwing; the readers check failed after each stage and record a message in
 * error. Sections are read before names and symbols, because both point into sections found by
 * index. section and symbol then search the results by name.
 */
#include "support/object_reader.h"

#include <cstring>

namespace test {

namespace {

// Little-endian fields at an offset of the file; out of range reads as 0
// and marks the reader failed.
struct fields {
    const std::string& file;
    bool failed = false;

    bool fits(std::uint64_t at, std::uint64_t n) {
        // Compares n with the room left rather than at + n, which could wrap. Example: size 100,
        // at 96, n 8 gives 8 > 4, so the read fails.
        bool ok = at <= file.size() && n <= file.size() - at;
        if (!ok) failed = true;
        return ok;
    }
    std::uint64_t le(std::uint64_t at, int bytes) {
        if (!fits(at, static_cast<std::uint64_t>(bytes))) return 0;
        std::uint64_t v = 0;
        // Walks from the highest byte down, so the first byte ends up lowest: bytes 01 02 read as
        // 0x0201.
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(file[at + i]);
        return v;
    }
    std::uint16_t u16(std::uint64_t at) { return static_cast<std::uint16_t>(le(at, 2)); }
    std::uint32_t u32(std::uint64_t at) { return static_cast<std::uint32_t>(le(at, 4)); }
    std::uint64_t u64(std::uint64_t at) { return le(at, 8); }
    std::string bytes(std::uint64_t at, std::uint64_t n) {
        return fits(at, n) ? file.substr(at, n) : std::string();
    }
    // A zero-terminated string starting at `at`, which must end before
    // `end`.
    std::string text(std::uint64_t at, std::uint64_t end) {
        std::string s;
        while (at < end && at < file.size() && file[at] != '\0')
            s += file[at++];
        // Reaching the limit or the file's end without a terminator marks failure, but the partial
        // string is still returned.
        if (at >= end || at >= file.size()) failed = true;
        return s;
    }
};

void read_elf(fields& f, object_file& o) {
    o.elf = true;
    o.ident = f.bytes(0, 16);
    o.file_type = f.u16(16);
    o.machine = f.u16(18);
    o.section_table = f.u64(40);
    std::uint16_t header_size = f.u16(52);
    std::uint16_t entry = f.u16(58);
    std::uint16_t count = f.u16(60);
    std::uint16_t names_index = f.u16(62);
    // 64 is both the ELF64 header size and the section header size; names_index must be below
    // count so that the name section exists.
    if (header_size != 64 || entry != 64 || names_index >= count) {
        o.error = "unexpected ELF header sizes or section name index";
        return;
    }
    std::vector<std::uint32_t> name_at;
    for (std::uint16_t i = 0; i < count; ++i) {
        // The product is taken in 64 bits, so a large index times entry cannot wrap at 16 bits.
        std::uint64_t h = o.section_table + std::uint64_t{i} * entry;
        object_section s;
        name_at.push_back(f.u32(h));
        s.type = f.u32(h + 4);
        s.flags = f.u64(h + 8);
        s.offset = f.u64(h + 24);
        s.size = f.u64(h + 32);
        s.link = f.u32(h + 40);
        s.info = f.u32(h + 44);
        s.align = f.u64(h + 48);
        s.entry_size = f.u64(h + 56);
        // A NOBITS section has no bytes in the file, so its offset and size are not checked here.
        if (s.type != 8) s.bytes = f.bytes(s.offset, s.size); // not SHT_NOBITS
        o.sections.push_back(s);
    }
    // Stops before reading names, since the name section's offset and size come from this table.
    if (f.failed) {
        o.error = "ELF section table or section outside the file";
        return;
    }
    const object_section& names = o.sections[names_index];
    for (std::uint16_t i = 0; i < count; ++i)
        o.sections[i].name = f.text(names.offset + name_at[i], names.offset + names.size);

    for (const object_section& s : o.sections) {
        if (s.type != 2) continue; // SHT_SYMTAB
        // 24 is the size of an ELF64 symbol entry; link names the string table section and is
        // range-checked before it is used as an index.
        if (s.entry_size != 24 || s.size % 24 != 0 || s.link >= o.sections.size()) {
            o.error = "unexpected ELF symbol table shape";
            return;
        }
        const object_section& strings = o.sections[s.link];
        for (std::uint64_t at = s.offset; at < s.offset + s.size; at += 24) {
            object_symbol sym;
            sym.name = f.text(strings.offset + f.u32(at), strings.offset + strings.size);
            // The high nibble of st_info is the binding and the low nibble is the type.
            unsigned char info = static_cast<unsigned char>(f.le(at + 4, 1));
            sym.bind = info >> 4;
            sym.type = info & 0xF;
            sym.other = static_cast<unsigned>(f.le(at + 5, 1));
            sym.section = f.u16(at + 6);
            sym.value = f.u64(at + 8);
            sym.size = f.u64(at + 16);
            o.symbols.push_back(sym);
        }
    }
    // Any out-of-range name or field read in the loops above sets failed.
    if (f.failed) o.error = "ELF name or symbol outside the file";
}

void read_coff(fields& f, object_file& o) {
    o.machine = f.u16(0);
    std::uint16_t count = f.u16(2);
    o.time_stamp = f.u32(4);
    o.symbol_table = f.u32(8);
    o.symbol_records = f.u32(12);
    o.optional_header = f.u16(16);
    o.characteristics = f.u16(18);
    // The section table follows the 20-byte file header and the optional header.
    o.section_table = 20 + o.optional_header;
    // The string table directly follows the 18-byte symbol records. Its first 4 bytes hold its
    // size, which counts those 4 bytes, so a size below 4 is rejected.
    std::uint64_t strings = o.symbol_table + std::uint64_t{o.symbol_records} * 18;
    o.string_table_size = f.u32(strings);
    std::uint64_t strings_end = strings + o.string_table_size;
    if (f.failed || o.string_table_size < 4 || !f.fits(strings, o.string_table_size)) {
        o.error = "COFF symbol or string table outside the file";
        return;
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint64_t h = o.section_table + std::uint64_t{i} * 40;
        object_section s;
        std::string raw_name = f.bytes(h, 8);
        // The 8-byte name is padded with NULs; with no NUL, find gives npos and all 8 bytes are
        // kept.
        s.name = raw_name.substr(0, raw_name.find('\0'));
        s.size = f.u32(h + 16);
        s.offset = f.u32(h + 20);
        s.relocations = f.u16(h + 32);
        s.flags = f.u32(h + 36);
        unsigned align_bits = static_cast<unsigned>(s.flags >> 20 & 0xF);
        // Bits 20 to 23 encode an alignment of 2^(n-1): a value of 5 gives 16. A value of 0 means
        // none was given.
        s.align = align_bits ? std::uint64_t{1} << (align_bits - 1) : 0;
        // An offset of 0 means the section has no raw data, so bytes stays empty.
        if (s.offset != 0) s.bytes = f.bytes(s.offset, s.size);
        o.sections.push_back(s);
    }
    for (std::uint32_t i = 0; i < o.symbol_records; ++i) {
        std::uint64_t at = o.symbol_table + std::uint64_t{i} * 18;
        object_symbol sym;
        // When the first 4 bytes are zero, the next 4 bytes are an offset into the string table.
        if (f.u32(at) == 0) {
            sym.name = f.text(strings + f.u32(at + 4), strings_end);
        } else {
            std::string raw_name = f.bytes(at, 8);
            sym.name = raw_name.substr(0, raw_name.find('\0'));
            sym.short_name = true;
        }
        sym.value = f.u32(at + 8);
        // SectionNumber is signed 16 bits: 0xFFFF becomes -1.
        sym.section = static_cast<std::int16_t>(f.u16(at + 12));
        sym.type = f.u16(at + 14);
        sym.storage_class = static_cast<unsigned>(f.le(at + 16, 1));
        sym.aux_count = static_cast<unsigned>(f.le(at + 17, 1));
        // Auxiliary records follow the symbol, 18 bytes each. Adding aux_count to i skips them, so
        // every entry in symbols is a primary record.
        sym.aux = f.bytes(at + 18, std::uint64_t{sym.aux_count} * 18);
        i += sym.aux_count;
        o.symbols.push_back(sym);
    }
    if (f.failed) o.error = "COFF section, name or symbol outside the file";
}

} // namespace

const object_section* object_file::section(const std::string& name) const {
    for (const object_section& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

const object_symbol* object_file::symbol(const std::string& name) const {
    for (const object_symbol& s : symbols)
        if (s.name == name) return &s;
    return nullptr;
}

object_file read_object(const std::string& file) {
    object_file o;
    fields f{file};
    // Requires the 64 bytes of an ELF64 header before looking at the class and data bytes.
    if (file.size() >= 64 && file.compare(0, 4,
                                          "\x7f"
                                          "ELF") == 0) {
        // Byte 4 set to 2 means 64-bit, and byte 5 set to 1 means little-endian.
        if (file[4] != 2 || file[5] != 1)
            o.error = "not ELF64 little-endian";
        else
            read_elf(f, o);
    } else if (file.size() >= 20) {
        // COFF has no magic to check, so any file of at least 20 bytes, its header size, is read
        // as COFF.
        read_coff(f, o);
    } else {
        o.error = "too short for an object";
    }
    return o;
}

} // namespace test
