// The relocatable object formats the data arrays can be written in: their
// names on the command line, the suffix of the object file, and the fixed
// parameters of each (machine number, leading underscore of C names).
#pragma once

#include <cstdint>

namespace codegen {

enum class object_format : std::uint8_t {
    elf64_x86_64,  // Linux on x86-64: ELF64, little-endian, EM_X86_64
    elf64_aarch64, // Linux on AArch64: ELF64, little-endian, EM_AARCH64
    coff_x86_64,   // Windows on x86-64: COFF, IMAGE_FILE_MACHINE_AMD64
    coff_i386,     // Windows on x86: COFF, IMAGE_FILE_MACHINE_I386
};

inline constexpr std::uint32_t object_format_count = 4;

// The name of the format as an option takes it: "elf64-x86-64",
// "elf64-aarch64", "coff-x86-64", "coff-i386".
const char* object_format_name(object_format f);

// The names of every format, comma-separated, for a message that lists them.
const char* object_format_names();

// The format of a name (exactly one of the names above, in lower case).
// False, leaving out unchanged, for any other text.
bool parse_object_format(const char16_t* name, object_format* out);

// The suffix of the object file, dot included: ".o" for ELF, ".obj" for
// COFF, as the toolchains of each platform name their objects.
const char16_t* object_file_suffix(object_format f);

bool is_elf(object_format f);

// The machine number in the file header (e_machine or Machine).
std::uint16_t object_machine(object_format f);

// True where C names take a leading underscore as symbols (32-bit x86
// Windows), so that extern "C" declarations find the arrays.
bool prefixes_underscore(object_format f);

} // namespace codegen
