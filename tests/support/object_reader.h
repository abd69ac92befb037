// Reads a relocatable object file as the format's own rules lay it out
// (ELF64 little-endian, or COFF), independently of the writer: the tests
// check the writer's objects through it. Every offset and size is checked
// against the file; what does not fit is an error, not a crash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct object_section {
    std::string name;
    // ELF: sh_type and sh_flags. COFF: type 0, flags the Characteristics.
    std::uint32_t type = 0;
    std::uint64_t flags = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t align = 0; // ELF sh_addralign; COFF from the alignment bits
    std::uint32_t link = 0;
    std::uint32_t info = 0;
    std::uint64_t entry_size = 0;
    std::uint32_t relocations = 0; // COFF NumberOfRelocations
    std::string bytes;             // the section's contents (empty for NOBITS)
};

struct object_symbol {
    std::string name;
    std::uint64_t value = 0;
    std::uint64_t size = 0; // ELF st_size; COFF 0
    // ELF st_shndx; COFF SectionNumber (signed, -1 absolute).
    std::int32_t section = 0;
    // ELF: binding and type from st_info, st_other. COFF: storage class,
    // type, count of auxiliary records (their raw bytes in aux).
    unsigned bind = 0, type = 0, other = 0;
    unsigned storage_class = 0, aux_count = 0;
    std::string aux;
    // COFF: the name stood in the symbol record, not in the string table.
    bool short_name = false;
};

struct object_file {
    std::string error; // empty when the file was read
    bool elf = false;
    std::uint16_t machine = 0;
    // ELF: e_type, e_shstrndx, e_ehsize, e_shentsize and the ident bytes.
    // COFF: TimeDateStamp, SizeOfOptionalHeader, Characteristics.
    std::uint16_t file_type = 0;
    std::uint32_t time_stamp = 0;
    std::uint16_t optional_header = 0;
    std::uint16_t characteristics = 0;
    std::string ident;
    std::uint64_t section_table = 0;      // ELF e_shoff; COFF its fixed place
    std::uint64_t symbol_table = 0;       // COFF PointerToSymbolTable
    std::uint32_t symbol_records = 0;     // COFF NumberOfSymbols (aux included)
    std::uint32_t string_table_size = 0;  // COFF: its size field
    std::vector<object_section> sections; // ELF: index 0 is the null section
    std::vector<object_symbol> symbols;   // ELF: index 0 is the null symbol

    const object_section* section(const std::string& name) const;
    const object_symbol* symbol(const std::string& name) const;
};

object_file read_object(const std::string& file);

} // namespace test
