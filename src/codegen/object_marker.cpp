#include "codegen/object_marker.h"

#include <cstring>

#include "codegen/object_bytes.h"
#include "codegen/object_layout.h"

namespace codegen {

namespace {

bool format_of(bool elf, std::uint16_t machine, object_format* out) {
    for (std::uint32_t i = 0; i < object_format_count; ++i) {
        auto f = static_cast<object_format>(i);
        if (is_elf(f) == elf && object_machine(f) == machine) {
            *out = f;
            return true;
        }
    }
    return false;
}

bool has_marker(const unsigned char* head, std::size_t n, std::uint32_t at) {
    return n >= at + marker_bytes &&
           std::memcmp(head + at, marker_prefix, sizeof marker_prefix - 1) == 0;
}

// ELF64, little-endian, version 1, a relocatable object of a known machine
// with the header size the writer gives it.
bool is_own_elf(const unsigned char* head, std::size_t n, object_format* f) {
    static const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    return n >= elf_header_bytes && std::memcmp(head, ident, sizeof ident) == 0 &&
           get_le16(head + 16) == 1 && format_of(true, get_le16(head + 18), f) &&
           get_le16(head + 52) == elf_header_bytes && has_marker(head, n, elf_header_bytes);
}

// COFF of a known machine without an optional header, with the writer's
// two sections, the second its marker section right behind the headers.
bool is_own_coff(const unsigned char* head, std::size_t n, object_format* f) {
    if (n < coff_headers_bytes || !format_of(false, get_le16(head), f)) return false;
    const unsigned char* marker_section = head + coff_header_bytes + coff_section_header_bytes;
    return get_le16(head + 2) == coff_section_count && get_le16(head + 16) == 0 &&
           std::memcmp(marker_section, ".comment", 8) == 0 &&
           get_le32(marker_section + 16) == marker_bytes &&
           get_le32(marker_section + 20) == coff_headers_bytes &&
           has_marker(head, n, coff_headers_bytes);
}

} // namespace

bool is_data_object(const unsigned char* head, std::size_t n, object_format* format) {
    object_format f;
    if (!is_own_elf(head, n, &f) && !is_own_coff(head, n, &f)) return false;
    if (format) *format = f;
    return true;
}

} // namespace codegen
