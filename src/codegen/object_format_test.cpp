// The names of the object formats, their file suffixes and machines.
#include <gtest/gtest.h>

#include <string>

#include "codegen/object_format.h"

namespace {

using codegen::object_format;

// One expected row: the wide name to parse and every property its format must report.
struct format_case {
    const char16_t* name;
    object_format format;
    const char16_t* suffix;
    std::uint16_t machine;
    bool elf;
    bool underscore;
};

// Machines: EM_X86_64 62, EM_AARCH64 183, IMAGE_FILE_MACHINE_AMD64
// 0x8664, IMAGE_FILE_MACHINE_I386 0x14c.
const format_case formats[] = {
    {u"elf64-x86-64", object_format::elf64_x86_64, u".o", 62, true, false},
    {u"elf64-aarch64", object_format::elf64_aarch64, u".o", 183, true, false},
    {u"coff-x86-64", object_format::coff_x86_64, u".obj", 0x8664, false, false},
    {u"coff-i386", object_format::coff_i386, u".obj", 0x14c, false, true},
};

TEST(object_format, every_name_gives_its_format_suffix_and_machine) {
    for (const format_case& c : formats) {
        std::u16string name = c.name;
        // Narrows the UTF-16 name one code unit at a time, which keeps the text of these ASCII
        // names, so each failure shows which case it came from.
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // Starts from coff_i386, so a parse that stored nothing would fail every case except
        // coff-i386's own check of the format.
        object_format f = object_format::coff_i386;
        ASSERT_TRUE(codegen::parse_object_format(c.name, &f));
        EXPECT_EQ(f, c.format);
        // The narrow name must spell exactly the wide name that was parsed, so the two columns of
        // the table agree.
        EXPECT_EQ(std::string(codegen::object_format_name(f)),
                  std::string(name.begin(), name.end()));
        EXPECT_EQ(std::u16string(codegen::object_file_suffix(f)), c.suffix);
        EXPECT_EQ(codegen::object_machine(f), c.machine);
        EXPECT_EQ(codegen::is_elf(f), c.elf);
        EXPECT_EQ(codegen::prefixes_underscore(f), c.underscore);
        // Each narrow name must appear somewhere in the comma-separated list used by messages.
        EXPECT_NE(std::string(codegen::object_format_names()).find(codegen::object_format_name(f)),
                  std::string::npos);
    }
}

TEST(object_format, other_spellings_are_not_formats) {
    // Covers empty text, wrong case, a wrong separator, surrounding spaces, a name cut short or
    // run long, and names of formats that are not in the table.
    for (const char16_t* name :
         {u"", u"elf", u"ELF64-X86-64", u"elf64-x86_64", u"elf64-x86-64 ", u" coff-i386",
          u"coff-i38", u"coff-i3866", u"pe-i386", u"elf64-littleaarch64", u"coff-arm64"}) {
        // Seeded with a value that no failing parse may touch, then checked afterwards to be
        // unchanged.
        object_format f = object_format::elf64_aarch64;
        EXPECT_FALSE(codegen::parse_object_format(name, &f));
        EXPECT_EQ(f, object_format::elf64_aarch64) << "left unchanged";
    }
}

} // namespace
