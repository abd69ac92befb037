// What the object writer's parts share: the fixed layout of the start of
// each format, the marker, and the buffered access to the object's tables
// and to the staging file that the ELF and COFF table writers use.
#pragma once

#include <cstdint>

#include "codegen/object_format.h"
#include "codegen/object_writer.h"

namespace codegen {

inline constexpr std::uint32_t elf_header_bytes = 64;
inline constexpr std::uint32_t coff_header_bytes = 20;
inline constexpr std::uint32_t coff_section_header_bytes = 40;
// The data section and the marker section.
inline constexpr std::uint32_t coff_section_count = 2;
inline constexpr std::uint32_t coff_headers_bytes =
    coff_header_bytes + coff_section_count * coff_section_header_bytes;
// Alignment of the data section and of every array in it.
inline constexpr std::uint32_t data_alignment = 16;

// The marker: a fixed text, zero-padded to marker_bytes, as the content of
// a section named ".comment" that starts right after the file's headers.
inline constexpr std::uint32_t marker_bytes = 32;
inline constexpr char marker_prefix[] = "vorlen data object ";
inline constexpr char marker_text[] = "vorlen data object 1";

// Where the marker stands in the file: behind the ELF header, or behind
// the COFF file header and its two section headers.
std::uint32_t marker_offset(object_format f);
// Where the data section starts: the first multiple of data_alignment
// after the marker.
std::uint32_t data_section_offset(object_format f);

// Bytes the string table takes for one name of len bytes, the string
// table's fixed part not counted. ELF: every name and its terminator.
// COFF: nothing for a name that fits the 8 bytes of its symbol record,
// else the name (with coff-i386's underscore) and its terminator.
std::uint64_t string_table_bytes(object_format f, std::uint64_t len);

// One array as the staging file gives it back.
struct staged_array {
    std::uint64_t offset;      // in the data section
    std::uint64_t symbol_size; // the padded size
    std::uint32_t name_len;
    unsigned char head[8]; // the name's first bytes (at most 8)
};

// Buffered writing of the tables to the object file. False after the
// failure is recorded in w.
bool put_table(object_writer& w, const void* data, std::uint64_t count);
bool put_table_zeros(object_writer& w, std::uint64_t count);
bool flush_table(object_writer& w);
// Positions the staging file at its start for another pass over it.
bool rewind_staging(object_writer& w);
// Reads the next array. With to_string_table its name also goes to the
// table as the string table holds it (see string_table_bytes): with
// coff-i386's underscore and a terminating zero byte, and for COFF only
// when it does not fit its symbol record.
bool next_staged(object_writer& w, staged_array& a, bool to_string_table);
// Writes the file's headers over the room kept at its start.
bool put_header(object_writer& w, const unsigned char* header, std::uint32_t count);

// The tables and headers of each format, written once the data is complete
// and the staging file flushed. False after the failure is recorded in w.
bool finish_elf(object_writer& w);
bool finish_coff(object_writer& w);

} // namespace codegen
