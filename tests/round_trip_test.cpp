// What users check: the generated pair compiles with g++ and clang++, links
// with vorlen's kit (or the declarations a server writes itself), the kit's
// lookups find every record, and every record holds exactly the
// bytes, sizes, paths, encoding, content type and dates of its file.
#include <gtest/gtest.h>

#include <vorlen/ko_resource.h>

#include "support/consumer.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// The content types of the tree's files.
constexpr int octet = HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM,
              json = HTTP_CONTENT_TYPE_APPLICATION_JSON,
              javascript = HTTP_CONTENT_TYPE_APPLICATION_JAVASCRIPT,
              png = HTTP_CONTENT_TYPE_IMAGE_PNG, css = HTTP_CONTENT_TYPE_TEXT_CSS,
              html = HTTP_CONTENT_TYPE_TEXT_HTML, plain = HTTP_CONTENT_TYPE_TEXT_PLAIN;

// A tree with nested and empty directories, files beside directories,
// byte order marks, a file across the 2 MiB block boundary and names with
// spaces, quotes, backslashes and Latin-1 letters.
void make_tree(const fs::path& d) {
    test::write_file(d / "readme.txt", "read me\n");
    test::write_file(d / "big.bin", test::random_bytes(2 * 1024 * 1024 + 4000, 1));
    test::write_file(d / "www/index.html", "<!DOCTYPE html><title>x</title>\n");
    test::write_file(d / "www/css/site.css", "body { color: red }\n");
    test::write_file(d / "www/img/logo.png", test::random_bytes(5003, 2));
    test::write_file(d / "www/text/utf8.txt", "\xEF\xBB\xBFsome text");
    test::write_file(d / "www/text/u16le.txt", std::string("\xFF\xFEh\0i\0", 6));
    test::write_file(d / "www/text/u16be.txt", std::string("\xFE\xFF\0h\0i\0", 7));
    test::write_file(d / "www/text/empty.txt", "");
    test::write_file(d / "www/text/nine.bin", "123456789");
    fs::create_directories(d / "www/empty");
    test::write_file(d / "api/data.json", "{\"a\": 1}");
    fs::create_directories(d / "empty_top");
    test::write_file(d / "a file with spaces.txt", "spaces");
    test::write_file(d / "quote\"d.txt", "quoted");
    test::write_file(d / "back\\slash.txt", "backslash");
    test::write_file(d / "caf\xC3\xA9.css", "latin-1");
}

std::vector<test::expected_record> tree_records() {
    return {
        {"readme.txt", plain, 0},         {"big.bin", octet, 0},
        {"www/index.html", html, 4},      {"www/css/site.css", css, 4},
        {"www/img/logo.png", png, 4},     {"www/text/utf8.txt", plain, 4},
        {"www/text/u16le.txt", plain, 4}, {"www/text/u16be.txt", plain, 4},
        {"www/text/empty.txt", plain, 4}, {"www/text/nine.bin", octet, 4},
        {"api/data.json", json, 4},       {"a file with spaces.txt", plain, 0},
        {"quote\"d.txt", plain, 0},       {"back\\slash.txt", plain, 0},
        {"caf\xC3\xA9.css", css, 0},
    };
}

const std::vector<std::string> tree_args = {
    "readme.txt",   "big.bin",         "www",
    "api",          "empty_top",       "a file with spaces.txt",
    "quote\"d.txt", "back\\slash.txt", "caf\xC3\xA9.css"};

void prove(test::round_trip& rt, const std::vector<std::string>& switches,
           const std::vector<std::string>& sources) {
    std::vector<std::string> args = switches;
    args.push_back(rt.stem + ".cpp");
    args.insert(args.end(), sources.begin(), sources.end());
    test::run_result r = test::run_exe(args, rt.dir);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> cxx = test::compilers();
    ASSERT_FALSE(cxx.empty()) << "no C++ compiler found";
    for (const std::string& c : cxx)
        EXPECT_EQ(test::check_round_trip(rt, c), "") << c;
}

TEST(round_trip, a_tree_with_every_kind_of_entry_holds_every_byte) {
    test::temp_dir dir;
    make_tree(dir.path());
    test::round_trip rt{dir.path(), "site", {"www", "api", "empty_top"}, tree_records()};
    prove(rt, {"-q"}, tree_args);
}

TEST(round_trip, flat_labels_name_records_after_their_files) {
    test::temp_dir dir;
    make_tree(dir.path());
    test::round_trip rt{dir.path(), "site", {"www", "api", "empty_top"}, tree_records()};
    prove(rt, {"-q", "-f"}, tree_args);
    EXPECT_NE(test::read_file(dir / "site.h").find("extern const ko_resource site_css;"),
              std::string::npos);
}

TEST(round_trip, a_project_with_declarations_of_its_own_compiles_the_same_output) {
    // The kit is one way to compile the output; a server that declares the
    // record, the enumerations and the compare function itself still can.
    test::temp_dir dir;
    make_tree(dir.path());
    test::round_trip rt{dir.path(), "site", {"www", "api", "empty_top"}, tree_records()};
    rt.own_declarations = true;
    prove(rt, {"-q"}, tree_args);
}

TEST(round_trip, big_endian_words_hold_the_bytes_in_reverse) {
    test::temp_dir dir;
    test::write_file(dir / "www/nine.bin", "123456789");
    test::write_file(dir / "www/logo.png", test::random_bytes(1234, 3));
    test::write_file(dir / "x.txt", "\xEF\xBB\xBFtext");
    test::round_trip rt{
        dir.path(),
        "site",
        {"www"},
        {{"www/nine.bin", octet, 4}, {"www/logo.png", png, 4}, {"x.txt", plain, 0}}};
    rt.big_endian = true;
    prove(rt, {"-q", "-b"}, {"www", "x.txt"});
}

// The data arrays in an object beside the pair: every byte and record is
// the same once the object is linked, by GNU ld or, where it is installed,
// by ld.lld; with -b too, as the object holds bytes, not numbers.
TEST(round_trip, the_data_object_linked_beside_the_pair_holds_every_byte) {
    for (bool big_endian : {false, true}) {
        test::temp_dir dir;
        make_tree(dir.path());
        test::round_trip rt{dir.path(), "site", {"www", "api", "empty_top"}, tree_records()};
        rt.data_object = "site.o";
        std::vector<std::string> switches = {"--data-object=elf64-x86-64", "-q"};
        if (big_endian) switches.push_back("-b");
        prove(rt, switches, tree_args);
        if (test::run_program("ld.lld", {"--version"}).empty()) {
            rt.flags = {"-fuse-ld=lld"};
            for (const std::string& c : test::compilers())
                EXPECT_EQ(test::check_round_trip(rt, c), "") << c << " -fuse-ld=lld";
        }
    }
}

TEST(round_trip, patterns_and_arguments_with_a_directory_part) {
    test::temp_dir dir;
    test::write_file(dir / "src/www/index.html", "<p>hi</p>");
    test::write_file(dir / "src/www/js/app.js", "let a = 1;");
    test::write_file(dir / "web/app.js", "let b = 2;");
    test::write_file(dir / "web/deep/x.css", "p{}");
    // src/www is a top-level namespace www; web/* puts web's files at the
    // root and its subdirectory deep at the top level. Records below a
    // top-level directory point past its whole path.
    test::round_trip rt{dir.path(),
                        "site",
                        {"www", "deep"},
                        {{"src/www/index.html", html, 8},
                         {"src/www/js/app.js", javascript, 8},
                         {"web/app.js", javascript, 0},
                         {"web/deep/x.css", css, 9}}};
    prove(rt, {"-q"}, {"src/www", "web/*"});
}

} // namespace
