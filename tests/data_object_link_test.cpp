// Real toolchains judge the data objects: every format is linked, by every
// linker installed for it, into a program that proves each array's bytes,
// padding, place and alignment, and the program is run (natively, under
// qemu-user for AArch64, under Wine for Windows); readelf and objdump show
// the sections, flags, symbols, the stack note and that nothing needs
// relocating. The tool's own runs with --data-object are shown to the same
// tools, and their objects linked with the pair into the consumer's
// checker. A tool that is not installed makes its case skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include <vorlen/ko_resource.h>

#include "codegen/object_marker.h"
#include "support/consumer.h"
#include "support/data_object.h"
#include "support/harness.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;
using codegen::object_format;
using test::test_array;

using test::first_installed;
using test::installed;
using test::sh_quoted;
using test::shell;
using test::shell_result;

// The arrays every toolchain is shown: empty, 1, 8 and 9 bytes, a name of
// 8 bytes (in its COFF symbol record on x86-64, in the string table with
// i386's underscore), a long name, and a few MiB of random bytes whose
// last value is partly padding.
std::vector<test_array> proof_arrays() {
    return {
        {"vt_e", ""},
        {"vt_one", "\x5A"},
        {"vt_eight", "\x01\x02\x03\x04\x05\x06\x07\x08"},
        {"vt_nine", "\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9"},
        {"vt_ones", std::string(24, '\xFF')},
        {"vt_random_bytes_named_for_the_string_table", test::random_bytes(3 * 1048576 + 5, 15)},
    };
}

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// What the checker includes: the arrays declared extern "C" as 64-bit
// words, as generated code declares them, and each one's padded size and
// the hash of its padded bytes.
std::string checker_include(const std::vector<test_array>& arrays) {
    std::ostringstream inc;
    for (const test_array& a : arrays)
        inc << "extern \"C\" const u64 " << a.name << "[" << test::padded_size(a.bytes.size()) / 8
            << "];\n";
    inc << "static const expected_array expected[] = {\n";
    for (const test_array& a : arrays) {
        std::string padded = a.bytes;
        padded.resize(test::padded_size(a.bytes.size()), '\0');
        inc << "    {" << a.name << ", " << padded.size() << ", 0x" << std::hex << fnv1a(padded)
            << std::dec << "ull},\n";
    }
    inc << "};\n";
    return inc.str();
}

// The object of the proof arrays in dir, its bytes appended in uneven
// pieces through a small work buffer, and the checker's include beside it.
fs::path write_proof_object(const fs::path& dir, object_format f) {
    fs::path object = dir / (std::string("arrays") + (codegen::is_elf(f) ? ".o" : ".obj"));
    std::vector<test_array> arrays = proof_arrays();
    EXPECT_EQ(test::write_test_object(object, f, arrays, 1000, 1048576 + 3),
              codegen::object_error::none);
    test::write_file(dir / "arrays.inc", checker_include(arrays));
    return object;
}

// The files of the tool's runs, in the order of the walk: a file at the
// root, nested directories, an empty file, nine bytes, a byte order mark
// and a file over one 2 MiB block; the symbols of their arrays for the
// target site.cpp, and their content types.
struct tool_file {
    std::string path, symbol, bytes;
    int content_type;
};
const std::vector<tool_file>& tool_files() {
    static const std::vector<tool_file> files = {
        {"index.html", "vorlen_site_index_html", "<p>hi</p>\n", HTTP_CONTENT_TYPE_TEXT_HTML},
        {"www/big.bin", "vorlen_site_www_big_bin", test::random_bytes(2 * 1048576 + 4000, 16),
         HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM},
        {"www/css/site.css", "vorlen_site_www_css_site_css", "p{}\n", HTTP_CONTENT_TYPE_TEXT_CSS},
        {"www/empty.txt", "vorlen_site_www_empty_txt", "", HTTP_CONTENT_TYPE_TEXT_PLAIN},
        {"www/nine.bin", "vorlen_site_www_nine_bin", "123456789",
         HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM},
        {"www/utf8.txt", "vorlen_site_www_utf8_txt", "\xEF\xBB\xBFtext",
         HTTP_CONTENT_TYPE_TEXT_PLAIN},
    };
    return files;
}

// Runs the tool in dir on the files with the format: site.cpp, site.h and
// the object, whose path is returned.
fs::path run_tool(const fs::path& dir, object_format f) {
    for (const tool_file& file : tool_files())
        test::write_file(dir / file.path, file.bytes);
    test::run_result r =
        test::run_exe({std::string("--data-object=") + codegen::object_format_name(f), "-q",
                       "site.cpp", "index.html", "www"},
                      dir);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return dir / (codegen::is_elf(f) ? "site.o" : "site.obj");
}

// The object of a tool run in dir, and the checker's include for its
// arrays beside it.
fs::path write_tool_object(const fs::path& dir, object_format f) {
    std::vector<test_array> arrays;
    for (const tool_file& file : tool_files())
        arrays.push_back({file.symbol, file.bytes});
    test::write_file(dir / "arrays.inc", checker_include(arrays));
    return run_tool(dir, f);
}

std::string build_dir() {
    return fs::path(VORLEN_EXE).parent_path().string();
}

// Wine as tests/wine/prefix.sh starts it: one prefix in the build tree, no
// Mono, no Gecko, no debug output. The prefix is made by the first run
// that needs it. The server is waited for afterwards (it ends a few
// seconds after its last program) rather than killed, so that runs in
// parallel do not stop each other's programs.
std::string wine_command(const std::string& quoted_exe) {
    std::string env = "WINEPREFIX=" + sh_quoted(build_dir() + "/data-object-wine") +
                      " WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='";
    return env + " timeout 300 /usr/lib/wine/wine64 " + quoted_exe +
           " </dev/null >wine.out 2>&1; status=$?; " + env +
           " /usr/lib/wine/wineserver -w; cat wine.out; exit $status";
}

struct toolchain {
    const char* name;
    object_format format;
    std::vector<std::string> tools; // every one needed to build
    // Build commands; {src} the checker, {dir} its include directory,
    // {obj} the data object, {cobj} the checker's object, {exe} the program.
    std::vector<std::string> build;
    enum { native, qemu_aarch64, wine64, wine32 } runner;
};

const char* freestanding = " -ffreestanding -nostdlib -fno-stack-protector -O2 -I{dir} -c {src}"
                           " -o {cobj}";

std::vector<toolchain> toolchains() {
    std::string aarch64_compile = std::string("clang++ --target=aarch64-linux-gnu") +
                                  " -DCHECK_ENTRY_LINUX_AARCH64" + freestanding;
    std::string msvc_x86_64 =
        std::string("clang++ --target=x86_64-pc-windows-msvc -DCHECK_ENTRY_WINDOWS") + freestanding;
    std::string msvc_i386 =
        std::string("clang++ --target=i686-pc-windows-msvc -DCHECK_ENTRY_WINDOWS") + freestanding;
    std::string lld_link = "lld-link /nologo /entry:check_entry /subsystem:console /nodefaultlib"
                           " /out:{exe} {cobj} {obj}";
    return {
        {"gxx",
         object_format::elf64_x86_64,
         {"g++"},
         {"g++ -O2 -I{dir} {src} {obj} -o {exe}"},
         toolchain::native},
        {"clangxx",
         object_format::elf64_x86_64,
         {"clang++"},
         {"clang++ -O2 -I{dir} {src} {obj} -o {exe}"},
         toolchain::native},
        {"clangxx_ld_lld",
         object_format::elf64_x86_64,
         {"clang++", "ld.lld"},
         {"clang++ -O2 -fuse-ld=lld -I{dir} {src} {obj} -o {exe}"},
         toolchain::native},
        {"aarch64_ld_lld",
         object_format::elf64_aarch64,
         {"clang++", "ld.lld"},
         {aarch64_compile, "ld.lld -m aarch64linux -static -e _start {cobj} {obj} -o {exe}"},
         toolchain::qemu_aarch64},
        {"aarch64_gnu_ld",
         object_format::elf64_aarch64,
         {"clang++", "aarch64-linux-gnu-ld"},
         {aarch64_compile, "aarch64-linux-gnu-ld -static -e _start {cobj} {obj} -o {exe}"},
         toolchain::qemu_aarch64},
        {"aarch64_gxx",
         object_format::elf64_aarch64,
         {"aarch64-linux-gnu-g++"},
         {"aarch64-linux-gnu-g++ -static -O2 -I{dir} {src} {obj} -o {exe}"},
         toolchain::qemu_aarch64},
        {"mingw_x86_64",
         object_format::coff_x86_64,
         {"x86_64-w64-mingw32-g++"},
         {"x86_64-w64-mingw32-g++ -static -O2 -I{dir} {src} {obj} -o {exe}"},
         toolchain::wine64},
        {"lld_link_x86_64",
         object_format::coff_x86_64,
         {"clang++", "lld-link"},
         {msvc_x86_64, lld_link},
         toolchain::wine64},
        {"mingw_i386",
         object_format::coff_i386,
         {"i686-w64-mingw32-g++"},
         {"i686-w64-mingw32-g++ -static -O2 -I{dir} {src} {obj} -o {exe}"},
         toolchain::wine32},
        // /safeseh: an image whose every object declares itself safe
        // (@feat.00), as MSVC's link requires by default for x86.
        {"lld_link_i386_safeseh",
         object_format::coff_i386,
         {"clang++", "lld-link"},
         {msvc_i386, lld_link + " /safeseh"},
         toolchain::wine32},
    };
}

std::string with_paths(std::string command, const std::map<std::string, std::string>& paths) {
    for (const auto& [key, value] : paths) {
        for (std::size_t at; (at = command.find(key)) != std::string::npos;)
            command.replace(at, key.size(), sh_quoted(value));
    }
    return command;
}

class data_object_link : public testing::TestWithParam<toolchain> {};

// Builds the checker over the object in dir with the toolchain, and runs
// it.
void link_and_run(const toolchain& t, const test::temp_dir& dir, const fs::path& object) {
    bool windows = !codegen::is_elf(t.format);
    std::string exe = (dir / (windows ? "checker.exe" : "checker")).string();
    std::map<std::string, std::string> paths = {
        {"{src}", std::string(VORLEN_SOURCE_DIR) + "/tests/data_object/checker.cpp"},
        {"{dir}", dir.path().string()},
        {"{obj}", object.string()},
        {"{cobj}", (dir / (windows ? "checker.obj" : "checker.o")).string()},
        {"{exe}", exe}};
    for (const std::string& step : t.build) {
        shell_result built = shell(with_paths(step, paths));
        ASSERT_EQ(built.status, 0) << with_paths(step, paths) << "\n" << built.out;
    }

    std::string run;
    switch (t.runner) {
    case toolchain::native:
        run = sh_quoted(exe);
        break;
    case toolchain::qemu_aarch64: {
        std::string qemu = first_installed({"qemu-aarch64", "qemu-aarch64-static"});
        if (qemu.empty()) GTEST_SKIP() << "linked; not run: qemu-aarch64 is not installed";
        run = qemu + " " + sh_quoted(exe);
        break;
    }
    case toolchain::wine64:
    case toolchain::wine32:
        if (!installed("/usr/lib/wine/wine64"))
            GTEST_SKIP() << "linked; not run: Wine (wine64) is not installed";
        if (t.runner == toolchain::wine32 && !installed("/usr/lib/wine/wine"))
            GTEST_SKIP() << "linked; not run: 32-bit Wine (wine32) is not installed";
        run = "cd " + sh_quoted(dir.path().string()) + " && " + wine_command(sh_quoted(exe));
        break;
    }
    shell_result ran = shell(run);
    // 0, or the checker's number of the failed check (100 * array + kind).
    EXPECT_EQ(ran.status, 0) << run << "\n" << ran.out;
}

TEST_P(data_object_link, a_program_proves_every_array) {
    const toolchain& t = GetParam();
    for (const std::string& tool : t.tools)
        if (!installed(tool)) GTEST_SKIP() << tool << " is not installed";
    test::temp_dir dir;
    link_and_run(t, dir, write_proof_object(dir.path(), t.format));
}

// The object of a tool run, its symbols declared with their prefix.
TEST_P(data_object_link, a_program_proves_every_file_of_a_tool_run) {
    const toolchain& t = GetParam();
    for (const std::string& tool : t.tools)
        if (!installed(tool)) GTEST_SKIP() << tool << " is not installed";
    test::temp_dir dir;
    link_and_run(t, dir, write_tool_object(dir.path(), t.format));
}

INSTANTIATE_TEST_SUITE_P(toolchains, data_object_link, testing::ValuesIn(toolchains()),
                         [](const testing::TestParamInfo<toolchain>& info) {
                             return std::string(info.param.name);
                         });

// One row of `readelf -s -W`: value, size (decimal, or hex with 0x when
// large), type, binding, visibility, section index, name.
struct elf_symbol_row {
    std::uint64_t value = 0, size = 0;
    std::string type, bind, visibility, section;
};

std::map<std::string, elf_symbol_row> readelf_symbols(const std::string& text) {
    std::map<std::string, elf_symbol_row> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string number, value, size, name;
        elf_symbol_row r;
        if (!(fields >> number >> value >> size >> r.type >> r.bind >> r.visibility >> r.section >>
              name) ||
            number.back() != ':' || !std::isdigit(static_cast<unsigned char>(number[0])))
            continue;
        r.value = std::stoull(value, nullptr, 16);
        r.size = std::stoull(size, nullptr, size.rfind("0x", 0) == 0 ? 16 : 10);
        rows[name] = r;
    }
    return rows;
}

// The line of `readelf -S -W` for a section.
std::string section_line(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("] " + name + " ") != std::string::npos) return line;
    return "<no section " + name + ">";
}

class elf_object_tools : public testing::TestWithParam<object_format> {};

TEST_P(elf_object_tools, readelf_and_objdump_show_the_sections_symbols_and_stack_note) {
    object_format f = GetParam();
    if (!installed("readelf") || !installed("objdump"))
        GTEST_SKIP() << "readelf and objdump (binutils) are not installed";
    test::temp_dir dir;
    std::string object = write_proof_object(dir.path(), f).string();

    shell_result header = shell("readelf -h " + sh_quoted(object));
    EXPECT_NE(header.out.find("REL (Relocatable file)"), std::string::npos) << header.out;
    EXPECT_NE(header.out.find(f == object_format::elf64_x86_64 ? "Advanced Micro Devices X86-64"
                                                               : "AArch64"),
              std::string::npos)
        << header.out;

    shell_result sections = shell("readelf -S -W " + sh_quoted(object));
    ASSERT_EQ(sections.status, 0) << sections.out;
    // Allocated, neither writable nor executable, aligned to 16.
    EXPECT_TRUE(std::regex_search(section_line(sections.out, ".rodata"),
                                  std::regex(R"(PROGBITS +0+ +0+60 +[0-9a-f]+ +00 +A +0 +0 +16$)")))
        << sections.out;
    // Empty and without flags: the object asks for no executable stack.
    EXPECT_TRUE(std::regex_search(section_line(sections.out, ".note.GNU-stack"),
                                  std::regex(R"(PROGBITS +0+ +[0-9a-f]+ +000000 +00 +0 +0 +1$)")))
        << sections.out;

    EXPECT_NE(shell("readelf -r " + sh_quoted(object)).out.find("There are no relocations"),
              std::string::npos);
    EXPECT_NE(shell("readelf -p .comment " + sh_quoted(object)).out.find("vorlen data object 1"),
              std::string::npos);

    shell_result symbols = shell("readelf -s -W " + sh_quoted(object));
    std::map<std::string, elf_symbol_row> rows = readelf_symbols(symbols.out);
    std::vector<test_array> arrays = proof_arrays();
    std::vector<std::uint64_t> offsets = test::expected_offsets(arrays);
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        SCOPED_TRACE(arrays[i].name);
        ASSERT_EQ(rows.count(arrays[i].name), 1u) << symbols.out;
        const elf_symbol_row& r = rows[arrays[i].name];
        EXPECT_EQ(r.value, offsets[i]);
        EXPECT_EQ(r.size, test::padded_size(arrays[i].bytes.size()));
        EXPECT_EQ(r.type + " " + r.bind + " " + r.visibility + " " + r.section,
                  "OBJECT GLOBAL DEFAULT 1");
    }

    shell_result dump = shell("objdump -h " + sh_quoted(object));
    EXPECT_TRUE(std::regex_search(
        dump.out,
        std::regex(
            R"(\.rodata +[0-9a-f]+ +0+ +0+ +0+60 +2\*\*4\s+CONTENTS, ALLOC, LOAD, READONLY, DATA\n)")))
        << dump.out;
}

TEST_P(elf_object_tools, a_relocatable_link_keeps_every_symbol) {
    object_format f = GetParam();
    std::string ld = f == object_format::elf64_x86_64
                         ? first_installed({"ld", "ld.lld"})
                         : first_installed({"aarch64-linux-gnu-ld", "ld.lld"});
    if (ld.empty() || !installed("readelf")) GTEST_SKIP() << "no linker for the format";
    test::temp_dir dir;
    std::string object = write_proof_object(dir.path(), f).string();
    std::string merged = (dir / "merged.o").string();
    std::string emulation =
        ld == "ld.lld" ? (f == object_format::elf64_x86_64 ? " -m elf_x86_64" : " -m aarch64linux")
                       : "";
    shell_result linked =
        shell(ld + emulation + " -r " + sh_quoted(object) + " -o " + sh_quoted(merged));
    ASSERT_EQ(linked.status, 0) << ld << "\n" << linked.out;
    std::map<std::string, elf_symbol_row> rows =
        readelf_symbols(shell("readelf -s -W " + sh_quoted(merged)).out);
    for (const test_array& a : proof_arrays()) {
        ASSERT_EQ(rows.count(a.name), 1u) << a.name;
        EXPECT_EQ(rows[a.name].size, test::padded_size(a.bytes.size())) << a.name;
    }
}

TEST(elf_object_tools, a_program_linked_with_the_object_keeps_a_stack_that_is_not_executable) {
    if (!installed("g++") || !installed("readelf")) GTEST_SKIP() << "g++ or readelf missing";
    test::temp_dir dir;
    std::string object = write_proof_object(dir.path(), object_format::elf64_x86_64).string();
    test::write_file(dir / "main.cpp", "int main() { return 0; }\n");
    std::string exe = (dir / "main").string();
    // An object without the note would make GNU ld give the program an
    // executable stack (and warn about it).
    shell_result built = shell("g++ " + sh_quoted((dir / "main.cpp").string()) + " " +
                               sh_quoted(object) + " -o " + sh_quoted(exe));
    ASSERT_EQ(built.status, 0) << built.out;
    EXPECT_EQ(built.out.find("executable stack"), std::string::npos) << built.out;
    shell_result segments = shell("readelf -l -W " + sh_quoted(exe));
    EXPECT_TRUE(std::regex_search(segments.out, std::regex(R"(GNU_STACK( +0x[0-9a-f]+){5} +RW )")))
        << segments.out;
}

INSTANTIATE_TEST_SUITE_P(formats, elf_object_tools,
                         testing::Values(object_format::elf64_x86_64,
                                         object_format::elf64_aarch64));

class coff_object_tools : public testing::TestWithParam<object_format> {};

TEST_P(coff_object_tools, objdump_shows_the_sections_and_symbols_and_no_relocations) {
    object_format f = GetParam();
    bool i386 = f == object_format::coff_i386;
    std::string objdump = i386 ? "i686-w64-mingw32-objdump" : "x86_64-w64-mingw32-objdump";
    if (!installed(objdump)) GTEST_SKIP() << objdump << " is not installed";
    test::temp_dir dir;
    std::string object = write_proof_object(dir.path(), f).string();
    shell_result dump = shell(objdump + " -h -t -r " + sh_quoted(object));
    ASSERT_EQ(dump.status, 0) << dump.out;
    EXPECT_NE(dump.out.find(i386 ? "file format pe-i386" : "file format pe-x86-64"),
              std::string::npos)
        << dump.out;
    EXPECT_TRUE(std::regex_search(
        dump.out,
        std::regex(
            R"(\.rdata +[0-9a-f]+ +0+ +0+ +00000090 +2\*\*4\s+CONTENTS, ALLOC, LOAD, READONLY, DATA\n)")))
        << dump.out;
    // The marker section is left out of every image.
    EXPECT_TRUE(std::regex_search(dump.out, std::regex(R"(\.comment +00000020 .*\n.*EXCLUDE)")))
        << dump.out;
    EXPECT_EQ(dump.out.find("RELOCATION RECORDS"), std::string::npos) << dump.out;
    if (i386) {
        EXPECT_TRUE(std::regex_search(
            dump.out,
            std::regex(R"(\(sec -1\)\(fl 0x00\)\(ty +0\)\(scl +3\) \(nx 0\) 0x0+1 @feat\.00\n)")))
            << dump.out;
    }
    std::vector<test_array> arrays = proof_arrays();
    std::vector<std::uint64_t> offsets = test::expected_offsets(arrays);
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        char value[32];
        std::snprintf(value, sizeof value, "0x%0*llx", i386 ? 8 : 16,
                      static_cast<unsigned long long>(offsets[i]));
        std::string line = std::string("(sec  1)(fl 0x00)(ty    0)(scl   2) (nx 0) ") + value +
                           " " + (i386 ? "_" : "") + arrays[i].name + "\n";
        EXPECT_NE(dump.out.find(line), std::string::npos) << line << dump.out;
    }
}

TEST_P(coff_object_tools, the_linked_program_holds_the_data_but_not_the_marker) {
    object_format f = GetParam();
    bool i386 = f == object_format::coff_i386;
    std::string cxx = i386 ? "i686-w64-mingw32-g++" : "x86_64-w64-mingw32-g++";
    std::string objdump = i386 ? "i686-w64-mingw32-objdump" : "x86_64-w64-mingw32-objdump";
    if (!installed(cxx) || !installed(objdump)) GTEST_SKIP() << cxx << " is not installed";
    test::temp_dir dir;
    std::string object = write_proof_object(dir.path(), f).string();
    std::string exe = (dir / "checker.exe").string();
    shell_result built =
        shell(cxx + " -static -O2 -I" + sh_quoted(dir.path().string()) + " " +
              sh_quoted(std::string(VORLEN_SOURCE_DIR) + "/tests/data_object/checker.cpp") + " " +
              sh_quoted(object) + " -o " + sh_quoted(exe));
    ASSERT_EQ(built.status, 0) << built.out;
    shell_result symbols = shell(objdump + " -h -t " + sh_quoted(exe));
    EXPECT_EQ(symbols.out.find(".comment"), std::string::npos) << symbols.out;
    EXPECT_NE(symbols.out.find((i386 ? " _" : " ") + proof_arrays().back().name + "\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(formats, coff_object_tools,
                         testing::Values(object_format::coff_x86_64, object_format::coff_i386));

TEST(data_object_marker, objects_of_the_compilers_are_not_taken_for_data_objects) {
    struct compiler {
        const char* tool;
        const char* flags;
    } const compilers[] = {{"g++", ""},
                           {"clang++", " --target=aarch64-linux-gnu"},
                           {"x86_64-w64-mingw32-g++", ""},
                           {"i686-w64-mingw32-g++", ""}};
    test::temp_dir dir;
    test::write_file(dir / "data.cpp", "extern \"C\" const unsigned long long vt_a[1] = {7};\n");
    int checked = 0;
    for (const compiler& c : compilers) {
        if (!installed(c.tool)) continue;
        std::string object = (dir / "data.o").string();
        shell_result built =
            shell(std::string(c.tool) + c.flags + " -c " + sh_quoted((dir / "data.cpp").string()) +
                  " -o " + sh_quoted(object));
        ASSERT_EQ(built.status, 0) << c.tool << "\n" << built.out;
        std::string head = test::read_file(object).substr(0, codegen::data_object_head_bytes);
        EXPECT_FALSE(codegen::is_data_object(reinterpret_cast<const unsigned char*>(head.data()),
                                             head.size()))
            << c.tool;
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "no compiler installed";
}

class tool_objects : public testing::TestWithParam<object_format> {};

// What the binutils of each format show of a run's object: a read-only
// data section aligned to 16, one global data symbol per file with the
// target's prefix (and its padded size on ELF), and nothing to relocate.
TEST_P(tool_objects, the_binutils_show_one_symbol_per_file_and_no_relocation) {
    object_format f = GetParam();
    bool i386 = f == object_format::coff_i386;
    test::temp_dir dir;
    if (codegen::is_elf(f)) {
        if (!installed("readelf")) GTEST_SKIP() << "readelf (binutils) is not installed";
        std::string object = run_tool(dir.path(), f).string();
        shell_result sections = shell("readelf -S -W " + sh_quoted(object));
        EXPECT_TRUE(
            std::regex_search(section_line(sections.out, ".rodata"),
                              std::regex(R"(PROGBITS +0+ +0+60 +[0-9a-f]+ +00 +A +0 +0 +16$)")))
            << sections.out;
        EXPECT_NE(section_line(sections.out, ".note.GNU-stack").find("PROGBITS"), std::string::npos)
            << sections.out;
        EXPECT_NE(shell("readelf -r " + sh_quoted(object)).out.find("There are no relocations"),
                  std::string::npos);
        std::map<std::string, elf_symbol_row> rows =
            readelf_symbols(shell("readelf -s -W " + sh_quoted(object)).out);
        EXPECT_EQ(rows.size(), tool_files().size());
        for (const tool_file& file : tool_files()) {
            ASSERT_EQ(rows.count(file.symbol), 1u) << file.symbol;
            const elf_symbol_row& r = rows[file.symbol];
            EXPECT_EQ(r.size, test::padded_size(file.bytes.size())) << file.symbol;
            EXPECT_EQ(r.value % 16, 0u) << file.symbol;
            EXPECT_EQ(r.type + " " + r.bind + " " + r.visibility + " " + r.section,
                      "OBJECT GLOBAL DEFAULT 1")
                << file.symbol;
        }
        return;
    }
    std::string objdump = i386 ? "i686-w64-mingw32-objdump" : "x86_64-w64-mingw32-objdump";
    if (!installed(objdump)) GTEST_SKIP() << objdump << " is not installed";
    std::string object = run_tool(dir.path(), f).string();
    shell_result dump = shell(objdump + " -h -t -r " + sh_quoted(object));
    ASSERT_EQ(dump.status, 0) << dump.out;
    EXPECT_TRUE(std::regex_search(
        dump.out, std::regex(R"(\.rdata +[0-9a-f]+ +0+ +0+ +00000090 +2\*\*4\s+CONTENTS, ALLOC, )"
                             R"(LOAD, READONLY, DATA\n)")))
        << dump.out;
    EXPECT_EQ(dump.out.find("RELOCATION RECORDS"), std::string::npos) << dump.out;
    for (const tool_file& file : tool_files()) {
        std::regex line(R"(\(sec  1\)\(fl 0x00\)\(ty    0\)\(scl   2\) \(nx 0\) 0x[0-9a-f]+ )" +
                        std::string(i386 ? "_" : "") + file.symbol + "\n");
        EXPECT_TRUE(std::regex_search(dump.out, line)) << file.symbol << "\n" << dump.out;
    }
}

struct tool_toolchain {
    const char* name;
    object_format format;
    const char* cxx;
    std::vector<std::string> flags;
    enum { qemu_aarch64, wine64, wine32 } runner;
};

class tool_object_programs : public testing::TestWithParam<tool_toolchain> {};

// The run's pair and object, linked by the platform's own toolchain into
// the consumer's checker, which proves every record and every byte where
// the program runs (Linux on x86-64 links them in the round trip tests).
TEST_P(tool_object_programs, prove_every_record_and_byte) {
    const tool_toolchain& t = GetParam();
    if (!installed(t.cxx)) GTEST_SKIP() << t.cxx << " is not installed";
    test::temp_dir dir;
    fs::path object = run_tool(dir.path(), t.format);
    test::round_trip rt{dir.path(), "site", {"www"}, {}};
    for (const tool_file& file : tool_files())
        rt.records.push_back(
            {file.path, file.content_type, file.path.rfind("www/", 0) == 0 ? 4u : 0u});
    rt.data_object = object.filename().string();
    rt.flags = t.flags;
    switch (t.runner) {
    case tool_toolchain::qemu_aarch64: {
        std::string qemu = first_installed({"qemu-aarch64", "qemu-aarch64-static"});
        if (qemu.empty()) GTEST_SKIP() << "qemu-aarch64 is not installed";
        rt.runner = [qemu](const std::string& exe) { return qemu + " " + exe; };
        break;
    }
    case tool_toolchain::wine64:
    case tool_toolchain::wine32:
        if (!installed("/usr/lib/wine/wine64")) GTEST_SKIP() << "Wine (wine64) is not installed";
        if (t.runner == tool_toolchain::wine32 && !installed("/usr/lib/wine/wine"))
            GTEST_SKIP() << "32-bit Wine (wine32) is not installed";
        rt.exe_name = "checker.exe";
        rt.runner = wine_command;
        break;
    }
    EXPECT_EQ(test::check_round_trip(rt, t.cxx), "");
}

// The checker reads the files' times with gmtime_r, which mingw-w64
// declares for POSIX sources.
const std::vector<std::string> mingw_flags = {"-static", "-D_POSIX_C_SOURCE=200809L"};

INSTANTIATE_TEST_SUITE_P(formats, tool_objects,
                         testing::Values(object_format::elf64_x86_64, object_format::elf64_aarch64,
                                         object_format::coff_x86_64, object_format::coff_i386),
                         [](const testing::TestParamInfo<object_format>& i) {
                             std::string name = codegen::object_format_name(i.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

INSTANTIATE_TEST_SUITE_P(
    toolchains, tool_object_programs,
    testing::Values(tool_toolchain{"mingw_x86_64", object_format::coff_x86_64,
                                   "x86_64-w64-mingw32-g++", mingw_flags, tool_toolchain::wine64},
                    tool_toolchain{"mingw_i386", object_format::coff_i386, "i686-w64-mingw32-g++",
                                   mingw_flags, tool_toolchain::wine32},
                    tool_toolchain{"aarch64_gxx",
                                   object_format::elf64_aarch64,
                                   "aarch64-linux-gnu-g++",
                                   {"-static"},
                                   tool_toolchain::qemu_aarch64}),
    [](const testing::TestParamInfo<tool_toolchain>& i) { return std::string(i.param.name); });

} // namespace
