// The object writer's files, read back by the format rules: whole small
// objects byte for byte, the section and symbol tables of every format,
// padding and empty arrays, streaming through small buffers, the limits of
// each format, failures of the object and staging files, and the messages.
//
// Longer than 300 lines: whole small objects of each format are written out
// byte for byte as the expectation.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "codegen/object_writer.h"
#include "fileio/console.h"
#include "support/data_object.h"
#include "support/harness.h"
#include "support/object_reader.h"

namespace {

using codegen::object_error;
using codegen::object_format;
using test::test_array;

// All four formats, for the loops and the parameterised suite.
const object_format all_formats[] = {object_format::elf64_x86_64, object_format::elf64_aarch64,
                                     object_format::coff_x86_64, object_format::coff_i386};

// Little-endian bytes of v, n of them.
std::string le(std::uint64_t v, int n) {
    // le(0x14c, 2) gives the bytes 0x4c, 0x01.
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

std::string zeros(std::size_t n) {
    return std::string(n, '\0');
}

// The .comment contents every format carries: 20 bytes of text and 12 zeros, 32 bytes in all.
const std::string marker = "vorlen data object 1" + zeros(12);

// An Elf64_Shdr: name, type, flags, addr 0, offset, size, link, info,
// addralign, entsize.
std::string elf_section(std::uint32_t name, std::uint32_t type, std::uint64_t flags,
                        std::uint64_t offset, std::uint64_t size, std::uint32_t link,
                        std::uint32_t info, std::uint64_t align, std::uint64_t entsize) {
    // 4 + 4 + 8 + 8 + 8 + 8 + 4 + 4 + 8 + 8 = 64 bytes, one section header.
    return le(name, 4) + le(type, 4) + le(flags, 8) + le(0, 8) + le(offset, 8) + le(size, 8) +
           le(link, 4) + le(info, 4) + le(align, 8) + le(entsize, 8);
}

std::string write_and_read(const test::temp_dir& dir, object_format f,
                           const std::vector<test_array>& arrays) {
    // Writes through the test helper, then returns the whole file for comparing.
    EXPECT_EQ(test::write_test_object(dir / "x.obj", f, arrays), object_error::none);
    return test::read_file(dir / "x.obj");
}

TEST(object_writer, a_one_array_elf_object_byte_for_byte) {
    test::temp_dir dir;
    std::string file = write_and_read(dir, object_format::elf64_x86_64, {{"a", "\x5A"}});
    // Header, marker at 64, data at 96 (16 bytes), symbols at 112 (2 x 24),
    // names at 160 (3), section names at 163 (60), section headers at 224.
    std::string expected = std::string("\x7f"
                                       "ELF\x02\x01\x01",
                                       7) +
                           zeros(9) + le(1, 2) + le(62, 2) + le(1, 4) + le(0, 8) + le(0, 8) +
                           le(224, 8) + le(0, 4) + le(64, 2) + le(0, 2) + le(0, 2) + le(64, 2) +
                           le(7, 2) + le(6, 2);
    // The header fields above: ET_REL, machine 62, version 1, no entry, no program headers,
    // section headers at 224, header size 64, 7 section headers of 64 bytes, .shstrtab at index 6.
    expected += marker;
    expected += "\x5A" + zeros(15);
    // The null symbol, then "a": name at 1 in .strtab, info 0x11 (global object), section 1, value
    // 0, size 8 because one byte pads to 8.
    expected += zeros(24) + le(1, 4) + "\x11" + zeros(1) + le(1, 2) + le(0, 8) + le(8, 8);
    expected += std::string("\0a\0", 3);
    // sizeof counts the final terminator too: 59 characters and 1 zero make the 60 bytes of
    // .shstrtab.
    const char names[] = "\0.rodata\0.comment\0.note.GNU-stack\0.symtab\0.strtab\0.shstrtab";
    expected += std::string(names, sizeof names);
    // One zero byte takes 163 + 60 = 223 up to 224, where the section headers start.
    expected += zeros(1);
    // The null section header.
    expected += zeros(64);
    expected += elf_section(1, 1, 0x2, 96, 16, 0, 0, 16, 0); // .rodata, SHF_ALLOC
    expected += elf_section(9, 1, 0x30, 64, 32, 0, 0, 1, 1); // .comment, MERGE|STRINGS
    expected += elf_section(18, 1, 0, 112, 0, 0, 0, 1, 0);   // .note.GNU-stack
    // .symtab links to section 5 (.strtab); info 1 marks the first global symbol; each entry is 24
    // bytes.
    expected += elf_section(34, 2, 0, 112, 48, 5, 1, 8, 24); // .symtab
    expected += elf_section(42, 3, 0, 160, 3, 0, 0, 1, 0);   // .strtab
    expected += elf_section(50, 3, 0, 163, 60, 0, 0, 1, 0);  // .shstrtab
    EXPECT_EQ(file, expected);
}

TEST(object_writer, a_two_array_coff_i386_object_byte_for_byte) {
    test::temp_dir dir;
    std::string file =
        write_and_read(dir, object_format::coff_i386, {{"a", "\x5A"}, {"name_long", ""}});
    // Headers, marker at 100, data at 144 (32 bytes), symbols at 176
    // (5 records), string table at 266.
    std::string expected =
        le(0x14c, 2) + le(2, 2) + le(0, 4) + le(176, 4) + le(5, 4) + le(0, 2) + le(0, 2);
    // .rdata: 32 raw bytes at 144, no relocations; flags are initialized data, 16-byte alignment
    // and read.
    expected += std::string(".rdata\0\0", 8) + le(0, 4) + le(0, 4) + le(32, 4) + le(144, 4) +
                le(0, 4) + le(0, 4) + le(0, 2) + le(0, 2) + le(0x40500040, 4);
    // .comment: the 32 marker bytes at 100, flagged info, remove and 1-byte alignment.
    expected += std::string(".comment", 8) + le(0, 4) + le(0, 4) + le(32, 4) + le(100, 4) +
                le(0, 4) + le(0, 4) + le(0, 2) + le(0, 2) + le(0x00100A00, 4);
    // 100 + 32 = 132; 12 zero bytes take the data to 144.
    expected += marker + zeros(12);
    // "a" padded to 16, then the empty "name_long": its 8-byte zero value and 8 more zeros.
    expected += "\x5A" + zeros(15) + zeros(16);
    // @feat.00: value 1, section 0xFFFF (absolute), class 3, no aux record, 18 bytes like every
    // record.
    expected += std::string("@feat.00") + le(1, 4) + le(0xFFFF, 2) + le(0, 2) + "\x03" + zeros(1);
    expected += std::string(".rdata\0\0", 8) + le(0, 4) + le(1, 2) + le(0, 2) + "\x03\x01";
    // The aux record of the section symbol: the section length 32, then 14 zeros.
    expected += le(32, 4) + zeros(14);
    // "_a" fits the 8-byte name field, so it is stored inline: value 0, section 1, class 2.
    expected +=
        std::string("_a", 2) + zeros(6) + le(0, 4) + le(1, 2) + le(0, 2) + "\x02" + zeros(1);
    // "_name_long" is too long: 4 zero bytes then offset 4 into the string table; value 16.
    expected += zeros(4) + le(4, 4) + le(16, 4) + le(1, 2) + le(0, 2) + "\x02" + zeros(1);
    // The string table starts with its own size: 4 + 11 = 15. It begins at 176 + 5 × 18 = 266.
    expected += le(15, 4) + std::string("_name_long\0", 11);
    EXPECT_EQ(file, expected);
}

// Arrays at the edges of padding and of names that fit a COFF symbol
// record (8 bytes; coff-i386 adds an underscore).
std::vector<test_array> edge_arrays() {
    // Names of 7, 8 and 9 bytes sit on the COFF inline-name edge (on coff-i386 one byte later);
    // sizes 0, 1, 7, 8, 9, 16, 17 and 1000 sit on both padding edges.
    return {
        {"vt_e", ""},
        {"one", "\x01"},
        {"seven_7", std::string(7, '\x07')},
        {"exactly8", "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7"},
        {"nine_long", "abcdefghi"},
        {"sixteen", std::string(16, '\xFF')},
        {"a_name_well_past_eight_bytes", test::random_bytes(1000, 7)},
        {"seventeen", std::string(17, '\x11')},
    };
}

class object_layout : public testing::TestWithParam<object_format> {
  protected:
    test::temp_dir dir;
};

// Checks each array's offset, bytes and symbol against the support helpers' expected layout, in
// every format.
TEST_P(object_layout, arrays_stand_at_their_places_with_their_bytes_and_symbols) {
    object_format f = GetParam();
    std::vector<test_array> arrays = edge_arrays();
    test::object_file o = test::read_object(write_and_read(dir, f, arrays));
    ASSERT_EQ(o.error, "");
    std::vector<std::uint64_t> offsets = test::expected_offsets(arrays);
    bool elf = codegen::is_elf(f);
    const test::object_section* data = o.section(elf ? ".rodata" : ".rdata");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->bytes, test::expected_section(arrays));
    EXPECT_EQ(data->align, 16u);
    // The section's offset in the file is aligned too, not only its align field.
    EXPECT_EQ(data->offset % 16, 0u);
    std::string underscore = f == object_format::coff_i386 ? "_" : "";
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        std::string name = underscore + arrays[i].name;
        SCOPED_TRACE(name);
        const test::object_symbol* s = o.symbol(name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->value, offsets[i]);
        // 1 is the data section in both formats: ELF after its null section, COFF counting from 1.
        EXPECT_EQ(s->section, 1);
        if (elf) {
            EXPECT_EQ(s->size, test::padded_size(arrays[i].bytes.size()));
            EXPECT_EQ(s->bind, 1u);  // STB_GLOBAL
            EXPECT_EQ(s->type, 1u);  // STT_OBJECT
            EXPECT_EQ(s->other, 0u); // default visibility
        } else {
            EXPECT_EQ(s->storage_class, 2u); // IMAGE_SYM_CLASS_EXTERNAL
            EXPECT_EQ(s->type, 0u);
            EXPECT_EQ(s->aux_count, 0u);
            // A name of at most 8 bytes, underscore included, must be stored inline in the symbol
            // record.
            EXPECT_EQ(s->short_name, name.size() <= 8);
        }
    }
}

// Subclasses only so each can be instantiated for its own family of formats.
class elf_layout : public object_layout {};
class coff_layout : public object_layout {};

TEST_P(elf_layout, sections_are_read_only_data_a_stack_note_and_no_relocations) {
    object_format f = GetParam();
    std::vector<test_array> arrays = edge_arrays();
    test::object_file o = test::read_object(write_and_read(dir, f, arrays));
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.ident, std::string("\x7f"
                                   "ELF\x02\x01\x01",
                                   7) +
                           zeros(9));
    EXPECT_EQ(o.file_type, 1); // ET_REL
    EXPECT_EQ(o.machine, f == object_format::elf64_x86_64 ? 62 : 183);
    std::vector<std::string> names;
    for (const test::object_section& s : o.sections) {
        names.push_back(s.name);
        // The arrays need no relocations, so no relocation section may appear.
        EXPECT_NE(s.type, 4u) << s.name; // SHT_RELA
        EXPECT_NE(s.type, 9u) << s.name; // SHT_REL
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", ".rodata", ".comment", ".note.GNU-stack",
                                               ".symtab", ".strtab", ".shstrtab"}));
    const test::object_section& data = o.sections[1];
    EXPECT_EQ(data.type, 1u);  // SHT_PROGBITS
    EXPECT_EQ(data.flags, 2u); // SHF_ALLOC: neither SHF_WRITE nor SHF_EXECINSTR
    const test::object_section* note = o.section(".note.GNU-stack");
    EXPECT_EQ(note->size, 0u);
    EXPECT_EQ(note->flags, 0u); // no SHF_EXECINSTR: the stack stays not executable
    EXPECT_EQ(o.section(".comment")->bytes, marker);
    EXPECT_EQ(o.section(".comment")->offset, 64u);
    const test::object_section* symtab = o.section(".symtab");
    EXPECT_EQ(o.sections[symtab->link].name, ".strtab");
    EXPECT_EQ(symtab->info, 1u); // every symbol after the null one is global
    ASSERT_EQ(o.symbols.size(), arrays.size() + 1);
    EXPECT_EQ(o.symbols[0].name, "");
    EXPECT_EQ(o.symbols[0].section, 0);
    // The section header table starts at a multiple of 8.
    EXPECT_EQ(o.section_table % 8, 0u);
}

TEST_P(coff_layout, sections_symbols_and_string_table) {
    object_format f = GetParam();
    bool i386 = f == object_format::coff_i386;
    std::vector<test_array> arrays = edge_arrays();
    test::object_file o = test::read_object(write_and_read(dir, f, arrays));
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.machine, i386 ? 0x14c : 0x8664);
    EXPECT_EQ(o.time_stamp, 0u);
    EXPECT_EQ(o.optional_header, 0);
    ASSERT_EQ(o.sections.size(), 2u);
    const test::object_section& data = o.sections[0];
    EXPECT_EQ(data.name, ".rdata");
    constexpr std::uint64_t initialized_data = 0x40, align_16 = 0x00500000, mem_read = 0x40000000;
    EXPECT_EQ(data.flags, initialized_data | align_16 | mem_read);
    EXPECT_EQ(data.relocations, 0u);
    const test::object_section& info = o.sections[1];
    EXPECT_EQ(info.name, ".comment");
    constexpr std::uint64_t lnk_info = 0x200, lnk_remove = 0x800, align_1 = 0x00100000;
    EXPECT_EQ(info.flags, lnk_info | lnk_remove | align_1);
    EXPECT_EQ(info.bytes, marker);
    EXPECT_EQ(info.offset, 100u);

    // @feat.00 (i386), the section symbol with its definition, the arrays.
    std::size_t first_array = i386 ? 2 : 1;
    // Symbols counted without aux records; symbol_records below adds the one aux record of the
    // section symbol.
    ASSERT_EQ(o.symbols.size(), first_array + arrays.size());
    EXPECT_EQ(o.symbol_records, first_array + 1 + arrays.size());
    if (i386) {
        const test::object_symbol& feat = o.symbols[0];
        EXPECT_EQ(feat.name, "@feat.00");
        EXPECT_EQ(feat.value, 1u);   // SAFESEH
        EXPECT_EQ(feat.section, -1); // absolute
        EXPECT_EQ(feat.storage_class, 3u);
    }
    const test::object_symbol& section = o.symbols[first_array - 1];
    EXPECT_EQ(section.name, ".rdata");
    EXPECT_EQ(section.section, 1);
    EXPECT_EQ(section.storage_class, 3u); // static
    ASSERT_EQ(section.aux_count, 1u);
    EXPECT_EQ(section.aux, le(data.size, 4) + zeros(14));

    std::uint64_t long_names = 0;
    // Example, coff-x86-64: nine_long (10), seventeen (10) and the 28-byte name (29) give 49, and
    // 4 + 49 = 53; coff-i386 also counts exactly8 and adds an underscore to each, 4 + 62 = 66.
    for (const test_array& a : arrays) {
        std::size_t len = a.name.size() + (i386 ? 1 : 0);
        if (len > 8) long_names += len + 1;
    }
    EXPECT_EQ(o.string_table_size, 4 + long_names);
}

TEST_P(object_layout, an_object_without_arrays_is_complete) {
    object_format f = GetParam();
    test::object_file o = test::read_object(write_and_read(dir, f, {}));
    ASSERT_EQ(o.error, "");
    if (codegen::is_elf(f)) {
        EXPECT_EQ(o.section(".rodata")->size, 0u);
        EXPECT_EQ(o.symbols.size(), 1u); // the null symbol
    } else {
        EXPECT_EQ(o.sections[0].size, 0u);
        // With no data the section's raw data pointer must be 0.
        EXPECT_EQ(o.sections[0].offset, 0u) << "no raw data, no place for it";
        // coff-i386 keeps @feat.00 beside the section symbol.
        EXPECT_EQ(o.symbols.size(), f == object_format::coff_i386 ? 2u : 1u);
        EXPECT_EQ(o.string_table_size, 4u);
    }
}

TEST_P(object_layout, pieces_and_work_buffers_do_not_change_the_object) {
    object_format f = GetParam();
    std::vector<test_array> arrays = edge_arrays();
    // A 300-byte name is longer than either half of the small work buffers, so it crosses refills
    // of the staging buffer.
    arrays.push_back({std::string(300, 'n'), test::random_bytes(5000, 3)});
    // The reference object, from a 64 KiB work buffer; every other work size and piece size must
    // give the same bytes.
    ASSERT_EQ(test::write_test_object(dir / "whole.o", f, arrays, 1 << 16, 0), object_error::none);
    std::string whole = test::read_file(dir / "whole.o");
    struct {
        std::uint32_t work;
        std::size_t piece;
    } const ways[] = {{64, 1}, {65, 7}, {100, 3}, {4096, 4096}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.work);
        ASSERT_EQ(test::write_test_object(dir / "x.o", f, arrays, way.work, way.piece),
                  object_error::none);
        EXPECT_EQ(test::read_file(dir / "x.o"), whole);
    }
}

TEST_P(object_layout, thousands_of_arrays_stream_through_the_smallest_buffer) {
    object_format f = GetParam();
    std::vector<test_array> arrays;
    // Names up to 159 bytes long and sizes 0 to 36 bytes, through 32-byte buffer halves.
    for (int i = 0; i < 3000; ++i)
        arrays.push_back({"array_" + std::to_string(i) + std::string(i % 150, 'x'),
                          test::random_bytes(i % 37, i)});
    ASSERT_EQ(test::write_test_object(dir / "many.o", f, arrays, codegen::min_object_work),
              object_error::none);
    test::object_file o = test::read_object(test::read_file(dir / "many.o"));
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.sections[codegen::is_elf(f) ? 1 : 0].bytes, test::expected_section(arrays));
    std::vector<std::uint64_t> offsets = test::expected_offsets(arrays);
    // The symbols before the arrays (ELF's null symbol, COFF's section symbol and coff-i386's
    // @feat.00) are skipped by counting back from the end.
    std::size_t first = o.symbols.size() - arrays.size();
    std::string underscore = f == object_format::coff_i386 ? "_" : "";
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        ASSERT_EQ(o.symbols[first + i].name, underscore + arrays[i].name);
        ASSERT_EQ(o.symbols[first + i].value, offsets[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(formats, object_layout, testing::ValuesIn(all_formats));
INSTANTIATE_TEST_SUITE_P(formats, elf_layout,
                         testing::Values(object_format::elf64_x86_64,
                                         object_format::elf64_aarch64));
INSTANTIATE_TEST_SUITE_P(formats, coff_layout,
                         testing::Values(object_format::coff_x86_64, object_format::coff_i386));

// A writer over real temporary files, driven call by call.
struct writer_run {
    // Both files live in dir, so each run starts from new files.
    test::temp_dir dir;
    file_handle out, staging;
    std::vector<unsigned char> work = std::vector<unsigned char>(4096);
    codegen::object_writer w;

    void open() {
        std::u16string o = test::utf16((dir / "x.o").string());
        std::u16string s = test::utf16((dir / "x.staging").string());
        // create_always truncates, so the writer sees the empty files begin_object expects.
        out.open(o.c_str(), sys::generic_write, sys::create_always, 0);
        staging.open(s.c_str(), sys::generic_read | sys::generic_write, sys::create_always, 0);
    }
    // Separate from open so a test can hook a file's handle before the writer first writes.
    object_error begin_opened(object_format f) {
        return codegen::begin_object(w, f, out, staging, work.data(),
                                     static_cast<std::uint32_t>(work.size()));
    }
    object_error begin(object_format f) {
        open();
        return begin_opened(f);
    }
    // Only end_array's result is returned: a failure in begin_array or append_array_bytes sticks
    // and comes back from it.
    object_error array(const char* name, const std::string& bytes) {
        codegen::begin_array(w, name);
        codegen::append_array_bytes(w, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return codegen::end_array(w);
    }
};

TEST(object_writer, calls_out_of_order_fail_and_name_the_call) {
    struct step_case {
        const char* call;
        object_error (*steps)(writer_run&);
    } const cases[] = {
        {"append_array_bytes",
         [](writer_run& r) { return codegen::append_array_bytes(r.w, "x", 1); }},
        {"end_array", [](writer_run& r) { return codegen::end_array(r.w); }},
        {"begin_array",
         [](writer_run& r) {
             codegen::begin_array(r.w, "a");
             return codegen::begin_array(r.w, "b");
         }},
        {"finish_object",
         [](writer_run& r) {
             codegen::begin_array(r.w, "a");
             return codegen::finish_object(r.w);
         }},
        {"begin_array",
         [](writer_run& r) {
             codegen::finish_object(r.w);
             return codegen::begin_array(r.w, "late");
         }},
        {"finish_object",
         [](writer_run& r) {
             codegen::finish_object(r.w);
             return codegen::finish_object(r.w);
         }},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.call);
        writer_run r;
        ASSERT_EQ(r.begin(object_format::elf64_x86_64), object_error::none);
        EXPECT_EQ(c.steps(r), object_error::bad_call);
        // error_call names the first call out of order.
        EXPECT_STREQ(r.w.error_call, c.call);
        // And it stays failed.
        EXPECT_EQ(r.array("after", "x"), object_error::bad_call);
    }
    writer_run small;
    std::u16string o = test::utf16((small.dir / "x.o").string());
    small.out.open(o.c_str(), sys::generic_write, sys::create_always, 0);
    // out is passed as staging too; the check fails before either is used.
    EXPECT_EQ(codegen::begin_object(small.w, object_format::coff_i386, small.out, small.out,
                                    small.work.data(), codegen::min_object_work - 1),
              object_error::bad_call);
    // The buffer check comes before the placeholder write, so the file stays empty.
    EXPECT_EQ(small.out.get_size(), 0) << "nothing written";
}

TEST(object_writer, names_must_be_given_and_not_too_long) {
    for (object_format f : all_formats) {
        writer_run r;
        ASSERT_EQ(r.begin(f), object_error::none);
        std::string longest(codegen::max_object_name, 'n');
        EXPECT_EQ(r.array(longest.c_str(), "x"), object_error::none);
        std::string longer(codegen::max_object_name + 1, 'n');
        EXPECT_EQ(codegen::begin_array(r.w, longer.c_str()), object_error::name_too_long);
        // The value shown is the rejected name's length.
        EXPECT_EQ(r.w.error_value, codegen::max_object_name + 1);

        writer_run e;
        ASSERT_EQ(e.begin(f), object_error::none);
        EXPECT_EQ(e.array("first", ""), object_error::none);
        EXPECT_EQ(codegen::begin_array(e.w, ""), object_error::empty_name);
        // The empty name was the second array.
        EXPECT_EQ(e.w.error_value, 2u) << "the array's number";
        // finish_object returns the stored error and writes no tables.
        EXPECT_EQ(codegen::finish_object(e.w), object_error::empty_name);
    }
}

TEST(object_writer, the_symbol_count_and_the_string_table_have_their_limits) {
    for (object_format f : all_formats) {
        writer_run r;
        ASSERT_EQ(r.begin(f), object_error::none);
        // Set directly so the limit is reached without writing billions of arrays.
        r.w.array_count = codegen::max_object_arrays - 1;
        EXPECT_EQ(r.array("last", ""), object_error::none);
        EXPECT_EQ(codegen::begin_array(r.w, "one_more"), object_error::too_many_arrays);
        // The value shown is the number the rejected array would have had.
        EXPECT_EQ(r.w.error_value, codegen::max_object_arrays + 1);
    }
    // Names are counted in 32 bits. ELF keeps a zero byte in front and a
    // terminator behind every name; COFF a 4-byte size in front, and only
    // the names longer than 8 bytes (with coff-i386's underscore).
    struct limit_case {
        object_format format;
        std::uint64_t room; // name bytes left that still fit
        const char* fits;
        const char* too_long;
    } const cases[] = {
        {object_format::elf64_x86_64, 4, "abc", "abcd"},
        {object_format::elf64_aarch64, 2, "a", "ab"},
        {object_format::coff_x86_64, 10, "nine_long", "ten__long_"},
        {object_format::coff_x86_64, 0, "exactly8", "nine_long"},
        {object_format::coff_i386, 0, "seven_7", "exactly8"},
    };
    // Examples: ELF room 4 takes "abc" (3 + 1) but not "abcd"; coff-x86-64 room 10 takes
    // "nine_long" (10) but not the 10-byte name (11); room 0 still takes names that stay inline,
    // such as "exactly8", or "seven_7" with its underscore.
    for (const limit_case& c : cases) {
        writer_run r;
        ASSERT_EQ(r.begin(c.format), object_error::none);
        std::uint64_t fixed = codegen::is_elf(c.format) ? 1 : 4;
        std::uint64_t full = 0xFFFFFFFFu - fixed;
        // Reset before each call because the fitting array added its own bytes.
        r.w.name_bytes = full - c.room;
        EXPECT_EQ(r.array(c.fits, "x"), object_error::none) << c.fits;
        r.w.name_bytes = full - c.room;
        EXPECT_EQ(codegen::begin_array(r.w, c.too_long), object_error::names_too_large)
            << c.too_long;
        // The value is the total that would have been needed, beyond the limit.
        EXPECT_GT(r.w.error_value, full);
    }
}

// The object file as the writer wrote it, with the data writes of a
// megabyte or more counted but not kept: objects of several GiB fit the
// test's memory. Set up by a test on the handle of its object file.
struct sparse_file {
    // Global, because the hooks below are captureless lambdas that can reach no test state.
    sys::handle h = sys::invalid_handle;
    std::uint64_t position = 0;
    std::uint64_t bulk = 0; // bytes counted, not kept
    std::map<std::uint64_t, std::string> pieces;

    // An empty string when the bytes are not all inside one kept piece.
    std::string at(std::uint64_t offset, std::size_t n) const {
        for (const auto& [start, bytes] : pieces)
            if (offset >= start && offset + n <= start + bytes.size())
                return bytes.substr(offset - start, n);
        return std::string();
    }
    // Little-endian, from at; bytes not kept read as 0.
    std::uint64_t u64(std::uint64_t offset) const {
        std::string b = at(offset, 8);
        std::uint64_t v = 0;
        for (int i = static_cast<int>(b.size()) - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(b[i]);
        return v;
    }
} sparse;

class sparse_object : public testing::Test {
  protected:
    test::scoped_api api;
    std::unique_ptr<writer_run> run;
    std::vector<char> megabyte = std::vector<char>(1 << 20);

    // The real calls, static so the captureless hooks can reach them.
    static inline sys::api_table real;

    void SetUp() override {
        real = *api;
        api->write_file = [](sys::handle h, const void* data, std::uint32_t n,
                             std::uint32_t* done) {
            if (h != sparse.h) return real.write_file(h, data, n, done);
            // Writes of 1 MiB or more are only counted; smaller writes (placeholder, padding,
            // tables, header) are kept at their offsets.
            if (n >= (1u << 20))
                sparse.bulk += n;
            else
                sparse.pieces[sparse.position].assign(static_cast<const char*>(data), n);
            sparse.position += n;
            *done = n;
            return true;
        };
        // Any seek on the object file goes back to 0, and only seeking to the start reports
        // success.
        api->set_file_pointer = [](sys::handle h, sys::seek_origin origin) {
            if (h != sparse.h) return real.set_file_pointer(h, origin);
            sparse.position = 0;
            return origin == sys::seek_begin;
        };
    }
    void begin(object_format f) {
        run = std::make_unique<writer_run>();
        // Each begin starts from an empty record; the handle is set before begin_object, so the
        // placeholder write is recorded.
        sparse = sparse_file{};
        run->open();
        sparse.h = run->out.h_file;
        ASSERT_EQ(run->begin_opened(f), object_error::none);
    }
    object_error append_megabytes(std::uint64_t count) {
        // The results of single calls are not checked: the first failure sticks and w.error
        // returns it.
        for (std::uint64_t i = 0; i < count; ++i)
            codegen::append_array_bytes(run->w, megabyte.data(), 1 << 20);
        return run->w.error;
    }
};

TEST_F(sparse_object, elf_offsets_and_sizes_past_4_gib_keep_all_their_bits) {
    begin(object_format::elf64_x86_64);
    // 5 GiB, past every 32-bit offset and size.
    std::uint64_t huge = std::uint64_t{5} << 30;
    ASSERT_EQ(run->array("small", "\x01"), object_error::none);
    codegen::begin_array(run->w, "huge");
    ASSERT_EQ(append_megabytes(huge >> 20), object_error::none);
    ASSERT_EQ(codegen::end_array(run->w), object_error::none);
    ASSERT_EQ(run->array("after", "abc"), object_error::none);
    ASSERT_EQ(codegen::finish_object(run->w), object_error::none);
    EXPECT_EQ(sparse.bulk, huge);

    // Data at 96: small at 0, huge at 16, after at 16 + huge; 16 more bytes
    // end the section, the symbol table follows.
    std::uint64_t data_end = 96 + 16 + huge + 16;
    // e_shoff, the section header table's offset, stands at byte 40 of the ELF header.
    std::uint64_t section_table = sparse.u64(40);
    ASSERT_GT(section_table, data_end);
    // .rodata is the second header, after the null one; sh_offset is at +24 and sh_size at +32.
    std::uint64_t rodata = section_table + 64;
    EXPECT_EQ(sparse.u64(rodata + 24), 96u);
    EXPECT_EQ(sparse.u64(rodata + 32), 16 + huge + 16);
    // .symtab is header 4; its offset must be the end of the data.
    std::uint64_t symtab = section_table + 4 * 64;
    EXPECT_EQ(sparse.u64(symtab + 24), data_end);
    // huge is the third symbol, after the null one and "small"; st_value is at +8, st_size at +16.
    std::uint64_t huge_symbol = data_end + 2 * 24;
    EXPECT_EQ(sparse.u64(huge_symbol + 8), 16u);
    EXPECT_EQ(sparse.u64(huge_symbol + 16), huge);
    EXPECT_EQ(sparse.u64(huge_symbol + 24 + 8), 16 + huge);
}

TEST_F(sparse_object, coff_data_stops_at_its_32_bit_limit) {
    for (object_format f : {object_format::coff_x86_64, object_format::coff_i386}) {
        begin(f);
        // The symbol table's offset, right behind the data at 144, must fit
        // 32 bits too: 0xFFFFFFFF - 144, down to a multiple of 16.
        std::uint64_t limit = 0xFFFFFF60u;
        // Fills the section exactly to its limit: whole megabytes, then the rest.
        codegen::begin_array(run->w, "full");
        ASSERT_EQ(append_megabytes(limit >> 20), object_error::none);
        std::uint32_t rest = static_cast<std::uint32_t>(limit % (1 << 20));
        ASSERT_EQ(codegen::append_array_bytes(run->w, megabyte.data(), rest), object_error::none);
        EXPECT_EQ(codegen::append_array_bytes(run->w, megabyte.data(), 1),
                  object_error::data_too_large);
        EXPECT_EQ(run->w.error_value, limit + 1);
        // The placeholder's 144 bytes plus the data: the rejected byte was never written.
        EXPECT_EQ(sparse.position, 144 + limit) << "nothing more written";

        // An array that would start at the limit cannot hold its zero value.
        begin(f);
        codegen::begin_array(run->w, "full");
        append_megabytes(limit >> 20);
        codegen::append_array_bytes(run->w, megabyte.data(), rest);
        ASSERT_EQ(codegen::end_array(run->w), object_error::none);
        ASSERT_EQ(codegen::begin_array(run->w, "empty"), object_error::none);
        EXPECT_EQ(codegen::end_array(run->w), object_error::data_too_large);
        EXPECT_EQ(run->w.error_value, limit + 16);
    }
}

// Failures of the system calls on one of the writer's two files.
struct failing_call {
    // Global for the same reason as sparse: the hooks are captureless lambdas.
    sys::handle h = sys::invalid_handle;
    enum which { write, read, seek, read_ends } call = write;
    // Decremented on each write to the hooked handle; the write fails once it reaches zero.
    int calls_before = 0; // calls that succeed before the failing one
} failing;

TEST(object_writer, failures_of_the_object_and_staging_files_stop_the_writer) {
    // Object writes are counted from the placeholder as call 0, then the data and its padding; the
    // value is the system error code the hooks set, or what fill_staging records when a read
    // returns no bytes.
    struct failure_case {
        const char* what;
        bool on_staging;
        failing_call::which call;
        int calls_before;
        object_error expected;
        std::uint64_t value;
    } const cases[] = {
        // Object writes: the start, the data, its padding, the tables.
        {"the start", false, failing_call::write, 0, object_error::write_failed, 112},
        {"the data", false, failing_call::write, 1, object_error::write_failed, 112},
        {"the tables", false, failing_call::write, 3, object_error::write_failed, 112},
        {"the header's seek", false, failing_call::seek, 0, object_error::write_failed, 112},
        {"the header", false, failing_call::write, 4, object_error::write_failed, 112},
        {"the staging write", true, failing_call::write, 0, object_error::staging_failed, 112},
        {"the staging seek", true, failing_call::seek, 0, object_error::staging_failed, 112},
        {"the staging read", true, failing_call::read, 0, object_error::staging_failed, 112},
        {"a short staging file", true, failing_call::read_ends, 0, object_error::staging_failed,
         38},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        test::scoped_api api;
        static sys::api_table real;
        // The hooks call the real table for every other handle and call.
        real = *api;
        failing = failing_call{};
        api->write_file = [](sys::handle h, const void* d, std::uint32_t n, std::uint32_t* done) {
            if (h == failing.h && failing.call == failing_call::write &&
                failing.calls_before-- == 0) {
                sys::api().set_last_error(sys::error_disk_full);
                return false;
            }
            return real.write_file(h, d, n, done);
        };
        api->read_file = [](sys::handle h, void* b, std::uint32_t n, std::uint32_t* done) {
            if (h == failing.h && failing.call == failing_call::read_ends) {
                *done = 0;
                return true;
            }
            if (h == failing.h && failing.call == failing_call::read) {
                sys::api().set_last_error(sys::error_disk_full);
                return false;
            }
            return real.read_file(h, b, n, done);
        };
        api->set_file_pointer = [](sys::handle h, sys::seek_origin o) {
            if (h == failing.h && failing.call == failing_call::seek) {
                sys::api().set_last_error(sys::error_disk_full);
                return false;
            }
            return real.set_file_pointer(h, o);
        };
        writer_run r;
        r.open();
        // The failing handle is picked before begin_object, so even its first write can fail.
        failing.h = c.on_staging ? r.staging.h_file : r.out.h_file;
        failing.call = c.call;
        failing.calls_before = c.calls_before;
        r.begin_opened(object_format::elf64_x86_64);
        r.array("a", "12345678");
        codegen::finish_object(r.w);
        EXPECT_EQ(r.w.error, c.expected);
        EXPECT_EQ(r.w.error_value, c.value);
        // A failed writer returns the same error to every later call.
        EXPECT_EQ(r.array("later", "x"), c.expected) << "every later call fails the same";
    }
}

TEST(object_writer, each_failure_prints_its_message) {
    struct message_case {
        object_error error;
        object_format format;
        std::uint64_t value;
        const char* text;
    } const cases[] = {
        {object_error::empty_name, object_format::elf64_x86_64, 3,
         "data object array without a name [array 3]\n"},
        {object_error::name_too_long, object_format::elf64_x86_64, 70000,
         "data object array name too long [70000 bytes]\n"},
        {object_error::too_many_arrays, object_format::elf64_aarch64, 4294967281,
         "too many arrays for object format elf64-aarch64 [4294967281]\n"},
        {object_error::data_too_large, object_format::coff_i386, 4294967137,
         "data too large for object format coff-i386 [4294967137 bytes]\n"},
        {object_error::names_too_large, object_format::coff_x86_64, 4294967292,
         "array names too long for object format coff-x86-64 [4294967292 bytes]\n"},
        {object_error::write_failed, object_format::coff_x86_64, 112,
         "failed to write data object [112]\n"},
        {object_error::staging_failed, object_format::elf64_x86_64, 38,
         "failed to stage data object arrays [38]\n"},
    };
    for (const message_case& c : cases) {
        // Value-initialised, so only the fields set below differ from zero.
        codegen::object_writer w{};
        w.format = c.format;
        w.error = c.error;
        w.error_value = c.value;
        test::console_capture console;
        codegen::report_object_error(w);
        EXPECT_EQ(console.out(), c.text);
    }
    codegen::object_writer w{};
    w.error = object_error::bad_call;
    w.error_call = "end_array";
    test::console_capture console;
    codegen::report_object_error(w);
    // With no error the second report prints nothing, so the capture holds only the first line.
    w.error = object_error::none;
    codegen::report_object_error(w);
    EXPECT_EQ(console.out(), "data object written out of order [end_array]\n");
}

} // namespace
