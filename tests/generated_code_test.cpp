// What every consumer of the generated code relies on, judged by the real
// compilers, in text mode and with the data arrays in an object: the
// records, indexes and lengths are constant-initialised (no
// code runs at start-up to set them, so another translation unit's static
// initialiser already sees every value, whatever the link order); the text
// compiles without a warning under strict flags; and every name the
// compilers reserve, given as a file in a directory, a directory or a
// root-level name, still gives code that compiles with the standard
// library included.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "codegen/identifiers.h"
#include "support/consumer.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

const std::string kit_include = "-I" + std::string(VORLEN_SOURCE_DIR) + "/include";

// The flags the generated text must pass without a warning.
const std::vector<std::string> strict = {
    "-Wall", "-Wextra", "-Wpedantic", "-Wold-style-cast", "-Wcast-qual", "-Wshadow", "-Werror"};

// A tree with what changes the shape of records and indexes: nested and
// empty directories, files at the root, byte order marks, an empty file, a
// file of several lines of values and names that need escapes.
void make_tree(const fs::path& d) {
    test::write_file(d / "readme.txt", "read me\n");
    test::write_file(d / "big.bin", test::random_bytes(20000, 5));
    test::write_file(d / "quote\"d.txt", "q");
    test::write_file(d / "caf\xC3\xA9.css", "c");
    test::write_file(d / "www/index.html", "<p>hi</p>\n");
    test::write_file(d / "www/css/site.css", "p{}\n");
    test::write_file(d / "www/text/utf8.txt", "\xEF\xBB\xBFutf-8");
    test::write_file(d / "www/text/u16.txt", std::string("\xFF\xFEh\0", 4));
    test::write_file(d / "www/text/empty.txt", "");
    fs::create_directories(d / "empty_top");
}

const std::vector<std::string> tree_args = {"readme.txt",      "big.bin", "quote\"d.txt",
                                            "caf\xC3\xA9.css", "www",     "empty_top"};

// The generated pairs of the tree, with every switch that changes the
// text: site.cpp, flat.cpp with flat labels and big-endian words, and
// object.cpp with its data arrays in object.o.
void generate(const fs::path& d) {
    make_tree(d);
    for (std::vector<std::string> args : {std::vector<std::string>{"-q", "site.cpp"},
                                          {"-q", "-b", "-f", "flat.cpp"},
                                          {"--data-object=elf64-x86-64", "-q", "object.cpp"}}) {
        args.insert(args.end(), tree_args.begin(), tree_args.end());
        test::run_result r = test::run_exe(args, d);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    for (const char* stem : {"site", "flat", "object"}) {
        std::ofstream(d / (std::string(stem) + "_pch.h"))
            << "#pragma once\n#include <vorlen/ko_resource.h>\n#include \"" << stem << ".h\"\n";
        // The generated source includes "pch.h": one directory per pair.
        fs::create_directories(d / stem);
        std::ofstream(d / stem / "pch.h") << "#include \"../" << stem << "_pch.h\"\n";
    }
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What marks code that runs at start-up in an object: an initialisation
// function, or a section of them.
std::string start_up_code(const fs::path& object) {
    bool ok = false;
    std::string symbols = test::output_of("nm", {object.string()}, ok);
    if (!ok) return "nm failed on " + object.string();
    std::string sections = test::output_of("objdump", {"-h", object.string()}, ok);
    if (!ok) return "objdump failed on " + object.string();
    std::string found;
    if (symbols.find("_GLOBAL__sub_I") != std::string::npos)
        found += "an initialisation function; ";
    for (const char* s : {".init_array", ".ctors", ".text.startup"})
        if (sections.find(std::string(" ") + s) != std::string::npos)
            found += std::string("a section ") + s + "; ";
    return found;
}

TEST(generated_code, compiles_warning_free_with_no_start_up_code_at_any_level) {
    std::vector<std::string> cxx = test::compilers();
    if (cxx.empty()) GTEST_SKIP() << "no C++ compiler (g++ or clang++) to compile with";
    if (!test::run_program("nm", {"--version"}).empty() ||
        !test::run_program("objdump", {"--version"}).empty())
        GTEST_SKIP() << "nm and objdump (binutils) are needed to look into the objects";
    test::temp_dir dir;
    generate(dir.path());
    for (const std::string& c : cxx) {
        for (const char* level : {"-O0", "-O2"}) {
            for (const char* stem : {"site", "flat", "object"}) {
                fs::path source = dir / (std::string(stem) + ".cpp");
                fs::path object = dir / (std::string(stem) + "-" + level + ".o");
                // Compiled from the pair's own directory, where its pch.h is.
                std::string compiled = test::run_program(
                    c, with({"-std=c++17", level, "-c", kit_include, "-iquote",
                             (dir / stem).string(), "-o", object.string(), source.string()},
                            strict));
                ASSERT_EQ(compiled, "") << c << " " << level << " " << stem;
                EXPECT_EQ(start_up_code(object), "") << c << " " << level << " " << stem;
            }
        }
    }
}

// A translation unit whose static initialiser reads every value of every
// record through the indexes, as a route table built at namespace scope
// would; main reads them again and compares.
const char* const reader_source = R"src(#include "pch.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct index_ref {
    const ko_resource* const* all;
    size_t length;
};
const index_ref indexes[] = {{ko_res::all, ko_res::all_length},
                             {ko_res::www::all, ko_res::www::all_length},
                             {ko_res::empty_top::all, ko_res::empty_top::all_length}};

struct seen {
    const ko_resource* record;
    const void* members[9];
    unsigned numbers[5];
    unsigned long sum;
};

std::vector<seen> read_all() {
    std::vector<seen> out;
    for (const index_ref& ix : indexes) {
        for (size_t i = 0; i < ix.length; ++i) {
            const ko_resource* r = ix.all[i];
            seen s{r, {}, {}, 0};
            if (r) {
                const void* m[9] = {r->name, r->path_root_a, r->path_a, r->path_top_a, r->file_a,
                                    r->data, r->text, r->date, r->date_lower};
                std::memcpy(s.members, m, sizeof m);
                unsigned n[5] = {static_cast<unsigned>(r->content_type),
                                 static_cast<unsigned>(r->encoding), r->size, r->text_size,
                                 r->text_units};
                std::memcpy(s.numbers, n, sizeof n);
                for (uint32_t b = 0; r->data && b < r->size; ++b)
                    s.sum += static_cast<unsigned char>(r->data[b]);
            }
            out.push_back(s);
        }
    }
    return out;
}

// Read while the program starts, before main.
const std::vector<seen> at_start = read_all();

} // namespace

int main() {
    std::vector<seen> now = read_all();
    int differ = 0;
    if (now.size() != at_start.size()) ++differ;
    for (size_t i = 0; i < now.size() && i < at_start.size(); ++i) {
        const seen& a = at_start[i];
        const seen& b = now[i];
        if (!b.record || !b.members[1] || a.record != b.record ||
            std::memcmp(a.members, b.members, sizeof a.members) != 0 ||
            std::memcmp(a.numbers, b.numbers, sizeof a.numbers) != 0 || a.sum != b.sum) {
            std::printf("entry %zu differs: %s\n", i, b.record ? b.record->path_a : "none");
            ++differ;
        }
    }
    std::printf("%zu entries, %d differ\n", now.size(), differ);
    return differ == 0 ? 0 : 1;
}
)src";

TEST(generated_code, a_static_initialiser_elsewhere_sees_every_record_in_either_link_order) {
    std::vector<std::string> cxx = test::compilers();
    if (cxx.empty()) GTEST_SKIP() << "no C++ compiler (g++ or clang++) to compile with";
    test::temp_dir dir;
    generate(dir.path());
    // Four files at the root and five below www; empty_top holds none.
    const std::string expected = "9 entries, 0 differ\n";
    // The text's pair, and the pair of object.cpp with its data object
    // linked last, whatever the order of the other two.
    for (const char* stem : {"site", "object"}) {
        std::ofstream(dir / stem / "reader.cpp") << reader_source;
        std::vector<std::string> data;
        if (std::string(stem) == "object") data.push_back((dir / "object.o").string());
        for (const std::string& c : cxx) {
            for (const char* level : {"-O0", "-O2"}) {
                std::string tag = c + " " + level + " " + stem;
                fs::path records_o = dir / "records.o", reader_o = dir / "reader.o";
                const std::vector<std::string> flags = {
                    "-std=c++17", level, "-c", kit_include, "-iquote", (dir / stem).string()};
                ASSERT_EQ(test::run_program(
                              c, with(flags, {"-o", records_o.string(),
                                              (dir / (std::string(stem) + ".cpp")).string()})),
                          "")
                    << tag;
                ASSERT_EQ(test::run_program(c, with(flags, {"-o", reader_o.string(),
                                                            (dir / stem / "reader.cpp").string()})),
                          "")
                    << tag;
                // The records' unit first, then the reader's, and the other way.
                for (const std::vector<std::string>& order :
                     {std::vector<std::string>{records_o.string(), reader_o.string()},
                      std::vector<std::string>{reader_o.string(), records_o.string()}}) {
                    fs::path exe = dir / "reader";
                    ASSERT_EQ(test::run_program(c, with(with(order, data), {"-o", exe.string()})),
                              "")
                        << tag;
                    bool ok = false;
                    EXPECT_EQ(test::output_of(exe.string(), {}, ok), expected)
                        << tag << ", " << fs::path(order[0]).filename() << " linked first";
                    EXPECT_TRUE(ok) << tag;
                }
            }
        }
    }
}

// The standard headers a consumer may include before the generated header:
// the whole C++ library and the C headers.
const char* const every_standard_header = R"src(#pragma once
#include <bits/stdc++.h>
#if __has_include(<stdatomic.h>) && __cplusplus > 202002L
#include <stdatomic.h>
#endif
#include <assert.h>
#include <complex.h>
#include <ctype.h>
#include <errno.h>
#include <fenv.h>
#include <float.h>
#include <inttypes.h>
#include <iso646.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <setjmp.h>
#include <signal.h>
#include <stdalign.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tgmath.h>
#include <time.h>
#include <uchar.h>
#include <wchar.h>
#include <wctype.h>
#include <vorlen/ko_resource.h>
#include "out.h"
)src";

TEST(generated_code, every_reserved_name_as_file_directory_and_root_name_compiles) {
    std::vector<std::string> cxx = test::compilers();
    if (cxx.empty()) GTEST_SKIP() << "no C++ compiler (g++ or clang++) to compile with";
    test::temp_dir dir;
    const fs::path& d = dir.path();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < codegen::reserved_name_count(); ++i)
        names.push_back(codegen::reserved_name(i));
    // And what the generated code names itself.
    for (const char* n : {"all", "all_length", "sort_all", "ko_res", "ko_res_data", "ko_res_path",
                          "ko_resource", "ko_res_compare", "qsort", "size_t", "uint64_t",
                          "ARRAYSIZE", "HTTP_CONTENT_TYPE_TEXT_CSS", "TXT_ENCODING_UTF8"})
        names.push_back(n);
    // Each name as a root-level file, and as a top-level directory holding
    // a file of that name. One run with flat labels, so that every record is
    // named after its file.
    for (const std::string& n : names) {
        test::write_file(d / "files" / n, "f");
        test::write_file(d / "dirs" / n / n, "d");
    }
    test::run_result r =
        test::run_exe({"-q", "-f", "out.cpp", "-d", "files", "*", "-d", "../dirs", "*"}, d);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string h = test::read_file(d / "out.h");
    // The root-level files come first and take the names with '_'; the
    // directories of the same name then take a number as well.
    for (const char* renamed :
         {"\textern const ko_resource __asm_;\n", "\textern const ko_resource BIG_ENDIAN_;\n",
          "\tnamespace BIG_ENDIAN__2\n", "\t\textern const ko_resource BIG_ENDIAN_;\n",
          "\t\textern const ko_resource _SIZE_T__;\n",
          "\t\textern const ko_resource __VA_ARGS___;\n"})
        EXPECT_NE(h.find(renamed), std::string::npos) << renamed;
    std::ofstream(d / "pch.h") << every_standard_header;
    for (const std::string& c : cxx) {
        // GNU mode: the old system names (linux, unix) are macros there.
        // Deprecated headers announce themselves with #warning.
        std::string compiled =
            test::run_program(c, with({"-std=gnu++20", "-fsyntax-only", kit_include, "-iquote",
                                       d.string(), (d / "out.cpp").string(), "-Wno-cpp"},
                                      strict));
        EXPECT_EQ(compiled.substr(0, 4000), "") << c;
    }
}

} // namespace
