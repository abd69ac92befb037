// Recognising the writer's own objects from a file's first bytes, and
// nothing else: other machines, other kinds of file, other makers.
#include <gtest/gtest.h>

#include <functional>

#include "codegen/object_marker.h"
#include "support/data_object.h"
#include "support/harness.h"

namespace {

using codegen::object_format;

// The four formats the writer makes; each test loops over all of them.
const object_format all_formats[] = {object_format::elf64_x86_64, object_format::elf64_aarch64,
                                     object_format::coff_x86_64, object_format::coff_i386};

// The first bytes of an object the writer made.
std::string head_of(object_format f) {
    test::temp_dir dir;
    EXPECT_EQ(test::write_test_object(dir / "x.o", f, {{"vt_one", "1"}, {"vt_two", "22"}}),
              codegen::object_error::none);
    // Keeps at most data_object_head_bytes, since is_data_object never looks further, so each test
    // sees what a real caller would pass.
    return test::read_file(dir / "x.o").substr(0, codegen::data_object_head_bytes);
}

// Passes the string's bytes and length straight through, so an empty string or one with embedded
// zero bytes is tested as it stands.
bool recognised(const std::string& head, object_format* f = nullptr) {
    return codegen::is_data_object(reinterpret_cast<const unsigned char*>(head.data()), head.size(),
                                   f);
}

TEST(object_marker, the_writers_objects_are_recognised_with_their_format) {
    for (object_format f : all_formats) {
        std::string head = head_of(f);
        // found starts as a format other than f, so the check below proves is_data_object wrote
        // *format and did not just leave it alone.
        object_format found =
            f == object_format::coff_i386 ? object_format::elf64_x86_64 : object_format::coff_i386;
        EXPECT_TRUE(recognised(head, &found)) << codegen::object_format_name(f);
        EXPECT_EQ(found, f);
        // The marker ends 32 bytes after the headers: ELF 64, COFF 100.
        std::size_t needed = codegen::is_elf(f) ? 96 : 132;
        // The marker starts right behind the headers (ELF 64, COFF 100) and is 32 bytes long, so a
        // head of exactly 96 or 132 bytes still holds all of it and must be recognised; one byte
        // less cuts it off.
        EXPECT_TRUE(recognised(head.substr(0, needed)));
        EXPECT_FALSE(recognised(head.substr(0, needed - 1)));
    }
}

// Stores the low 16 bits of v little-endian at s[at] and s[at + 1], as both formats store 16-bit
// header fields.
void set16(std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

TEST(object_marker, other_files_are_not_taken_for_the_writers_objects) {
    // Each change alters one field or text of a real head, so a rejection can only come from that
    // field.
    struct change {
        const char* what;
        object_format format;
        std::function<void(std::string&)> apply;
    } const changes[] = {
        {"an ELF32 object", object_format::elf64_x86_64, [](std::string& s) { s[4] = 1; }},
        {"a big-endian object", object_format::elf64_x86_64, [](std::string& s) { s[5] = 2; }},
        {"an executable", object_format::elf64_x86_64, [](std::string& s) { set16(s, 16, 2); }},
        {"an i386 ELF object", object_format::elf64_x86_64,
         [](std::string& s) { set16(s, 18, 3); }},
        {"another header size", object_format::elf64_aarch64,
         [](std::string& s) { set16(s, 52, 52); }},
        {"another maker's comment", object_format::elf64_aarch64,
         [](std::string& s) { s.replace(64, 4, "GCC:"); }},
        {"an ARM COFF object", object_format::coff_x86_64,
         [](std::string& s) { set16(s, 0, 0x1c0); }},
        {"three sections", object_format::coff_x86_64, [](std::string& s) { set16(s, 2, 3); }},
        {"an optional header", object_format::coff_i386, [](std::string& s) { set16(s, 16, 224); }},
        {"another second section", object_format::coff_i386,
         [](std::string& s) { s.replace(60, 8, ".drectve"); }},
        {"the marker elsewhere", object_format::coff_i386, [](std::string& s) { s[80] = 101; }},
        {"another maker's text", object_format::coff_x86_64,
         [](std::string& s) { s.replace(100, 6, "vorlan"); }},
    };
    for (const change& c : changes) {
        std::string head = head_of(c.format);
        // The unchanged head must be recognised first; without this a head_of failure would make
        // every EXPECT_FALSE pass for the wrong reason.
        ASSERT_TRUE(recognised(head));
        c.apply(head);
        EXPECT_FALSE(recognised(head)) << c.what;
    }
    // No bytes, source text, and a head of only zeros, none of which carries a header.
    EXPECT_FALSE(recognised(""));
    EXPECT_FALSE(recognised("#include \"pch.h\"\n\n\nnamespace ko_res_data\n{\n"));
    EXPECT_FALSE(recognised(std::string(codegen::data_object_head_bytes, '\0')));
}

} // namespace
