// Names that C++ or the generated code reserve, and names that become the
// same identifier: the output still compiles, holds every file, and says
// what it renamed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include <vorlen/ko_resource.h>

#include "codegen/identifiers.h"
#include "support/consumer.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int octet = HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM,
              plain = HTTP_CONTENT_TYPE_TEXT_PLAIN, css = HTTP_CONTENT_TYPE_TEXT_CSS,
              javascript = HTTP_CONTENT_TYPE_APPLICATION_JAVASCRIPT;

TEST(identifiers, reserved_words_macros_and_generated_names) {
    for (const char* w :
         {// C++ keywords and alternative tokens.
          "int", "new", "public", "static", "template", "default", "export", "and", "xor_eq",
          "co_await", "char8_t", "requires", "nullptr",
          // Extension keywords, and MSVC's.
          "__asm", "__null", "__restrict", "__inline", "__const", "__int128", "__typeof",
          "_Complex", "typeof", "__is_pod", "__declspec", "__int64", "__forceinline", "_asm",
          // Preprocessor operators and built-in macros.
          "__VA_ARGS__", "_Pragma", "__has_include", "__LINE__", "__COUNTER__",
          // Macros of the standard headers and predefined ones, of glibc,
          // libstdc++ and mingw-w64.
          "_STDLIB_H", "BIG_ENDIAN", "LITTLE_ENDIAN", "BYTE_ORDER", "WNOHANG", "FD_SETSIZE",
          "__x86_64", "__linux", "__unix", "_LP64", "_GNU_SOURCE", "__SIZE_TYPE__", "__VERSION__",
          "__ELF__", "__SSE2__", "__llvm__", "__THROW", "__wur", "_GLIBCXX_NOEXCEPT", "linux",
          "unix", "errno", "assert", "stdin", "NULL", "EOF", "_WIN32", "__MINGW32__", "_MSC_VER",
          // What the generated code names itself.
          "all", "all_length", "sort_all", "ko_resource", "ko_res", "ko_res_data", "ko_res_path",
          "ko_res_compare", "uint64_t", "size_t", "qsort", "ARRAYSIZE",
          "HTTP_CONTENT_TYPE_TEXT_CSS", "TXT_ENCODING_UTF8"})
        EXPECT_TRUE(codegen::is_reserved(w)) << w;
    // Contextual keywords and ordinary names are free.
    for (const char* w : {"Int", "public_", "alls", "al", "", "www", "index_html", "final",
                          "override", "module", "import", "__png", "_d", "__asm_",
                          "HTTP_CONTENT_TYPE_TEXT_CSS_", "HTTP_CONTENT_TYPE_", "TXT_ENCODING_X"})
        EXPECT_FALSE(codegen::is_reserved(w)) << w;
}

TEST(identifiers, the_compiler_list_is_sorted_identifiers_each_found) {
    // The lookup is a binary search: the list must be in strcmp order,
    // without repeats, and every entry must then be found.
    ASSERT_GT(codegen::reserved_name_count(), 0u);
    for (std::size_t i = 0; i < codegen::reserved_name_count(); ++i) {
        const char* name = codegen::reserved_name(i);
        if (i > 0) {
            EXPECT_LT(std::strcmp(codegen::reserved_name(i - 1), name), 0) << name;
        }
        bool identifier = (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
        for (const char* p = name; *p; ++p)
            identifier = identifier && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_');
        EXPECT_TRUE(identifier) << name;
        EXPECT_TRUE(codegen::is_reserved(name)) << name;
    }
}

TEST(identifiers, claims_add_an_underscore_then_numbers) {
    codegen::name_table names;
    ASSERT_TRUE(names.init());
    struct row {
        std::uint32_t scope;
        const char* name;
        const char* result;
        bool renamed;
    } rows[] = {
        {0, "a_b_css", "a_b_css", false},
        {0, "a_b_css", "a_b_css_2", true},
        {0, "a_b_css", "a_b_css_3", true},
        {1, "a_b_css", "a_b_css", false},
        {0, "public", "public_", false},
        {0, "public", "public__2", true},
        {0, "public_", "public__3", true},
        {7, "all", "all_", false},
        // Both _SIZE_T and _SIZE_T_ are macros of the C headers.
        {0, "_SIZE_T", "_SIZE_T__", false},
    };
    for (const row& r : rows) {
        char buf[64];
        std::strcpy(buf, r.name);
        bool renamed = true;
        long n =
            codegen::claim_identifier(names, r.scope, buf, std::strlen(buf), sizeof buf, &renamed);
        EXPECT_EQ(std::string(buf), r.result) << r.name;
        EXPECT_EQ(n, static_cast<long>(std::strlen(r.result)));
        EXPECT_EQ(renamed, r.renamed) << r.name;
    }
}

TEST(identifiers, a_full_table_refuses_instead_of_guessing) {
    codegen::name_table names;
    ASSERT_TRUE(names.init());
    char buf[32];
    std::uint32_t added = 0;
    for (std::uint32_t i = 0; i < codegen::name_table::max_names; ++i) {
        std::snprintf(buf, sizeof buf, "n%u", i);
        added += names.add(0, buf, std::strlen(buf)) == codegen::name_table::added;
    }
    EXPECT_EQ(added, codegen::name_table::max_names);
    EXPECT_EQ(names.add(0, "one_more", 8), codegen::name_table::full);
    // What is in the table is still found.
    EXPECT_EQ(names.add(0, "n17", 3), codegen::name_table::taken);
    bool renamed;
    std::strcpy(buf, "n5");
    EXPECT_EQ(codegen::claim_identifier(names, 0, buf, 2, sizeof buf, &renamed), -1);
}

TEST(hostile_names, keywords_and_clashes_compile_and_hold_every_file) {
    test::temp_dir dir;
    const fs::path& d = dir.path();
    for (const char* ns : {"public", "static", "template", "default", "export", "all"})
        test::write_file(d / ns / "index.txt", ns);
    test::write_file(d / "new", "new");
    test::write_file(d / "int", "int");
    test::write_file(d / "sort_all", "sort");
    test::write_file(d / "qsort", "qsort");
    test::write_file(d / "a-b.css", "dash");
    test::write_file(d / "a_b.css", "underscore");
    test::write_file(d / "twice.txt", "twice");
    // A directory and a file that make the same identifier in one scope.
    test::write_file(d / "www/x.js", "file");
    test::write_file(d / "www/www_x_js/y.js", "nested");
    test::round_trip rt{d,
                        "site",
                        {"public_", "static_", "template_", "default_", "export_", "all_"},
                        {{"public/index.txt", plain, 7},
                         {"static/index.txt", plain, 7},
                         {"template/index.txt", plain, 9},
                         {"default/index.txt", plain, 8},
                         {"export/index.txt", plain, 7},
                         {"all/index.txt", plain, 4},
                         {"new", octet, 0},
                         {"int", octet, 0},
                         {"sort_all", octet, 0},
                         {"qsort", octet, 0},
                         {"a-b.css", css, 0},
                         {"a_b.css", css, 0},
                         {"twice.txt", plain, 0},
                         {"twice.txt", plain, 0},
                         {"www/x.js", javascript, 4},
                         {"www/www_x_js/y.js", javascript, 4}}};
    // www is a top-level namespace too; its index is checked with the rest.
    rt.namespaces.push_back("www");
    test::run_result r = test::run_exe({"site.cpp", "public", "static", "template", "default",
                                        "export", "all", "new", "int", "sort_all", "qsort",
                                        "a-b.css", "a_b.css", "twice.txt", "twice.txt", "www"},
                                       d);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("renamed duplicate name [a_b.css] to [a_b_css_2]\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("renamed duplicate name [twice.txt] to [twice_txt_2]\n"),
              std::string::npos);
    // The directory comes first in name order, so the file's record yields;
    // its data array keeps its name, which is distinct among the arrays.
    EXPECT_NE(r.out.find("renamed duplicate name [www/x.js] to [www_x_js_2]\n"), std::string::npos)
        << r.out;
    std::string cpp = test::read_file(d / "site.cpp");
    EXPECT_NE(cpp.find("\tconst ko_resource new_ =\n"), std::string::npos);
    EXPECT_NE(cpp.find("namespace public_\n"), std::string::npos);
    // Offsets into the path stay those of the directory's own name.
    EXPECT_NE(cpp.find("ko_res_data::ko_res_path::public_index_txt + 8,"), std::string::npos);
    for (const std::string& c : test::compilers())
        EXPECT_EQ(test::check_round_trip(rt, c), "") << c;
}

TEST(hostile_names, flat_labels_of_the_same_name_are_kept_apart) {
    test::temp_dir dir;
    const fs::path& d = dir.path();
    test::write_file(d / "one/x.txt", "1");
    test::write_file(d / "two/x.txt", "2");
    test::write_file(d / "w/x.js", "file");
    test::write_file(d / "w/x_js/y.js", "dir");
    test::round_trip rt{d,
                        "site",
                        {"w"},
                        {{"one/x.txt", plain, 0},
                         {"two/x.txt", plain, 0},
                         {"w/x.js", javascript, 2},
                         {"w/x_js/y.js", javascript, 2}}};
    test::run_result r = test::run_exe({"-f", "site.cpp", "one/x.txt", "two/x.txt", "w"}, d);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("renamed duplicate name [two/x.txt] to [x_txt_2]\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("renamed duplicate name [w/x_js] to [x_js_2]\n"), std::string::npos)
        << r.out;
    for (const std::string& c : test::compilers())
        EXPECT_EQ(test::check_round_trip(rt, c), "") << c;
}

} // namespace
