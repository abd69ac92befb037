// Whole runs over small trees, compared with generated text written out by
// hand: namespaces, records, index arrays, the sort function, the header
// and the listing.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// Seconds since the Unix epoch, stamped on every file of a tree by set_all_mtimes. The records
// carry each one as a date string and its lowercase copy, so the expected text below depends on
// these exact values.
constexpr long long june_2022 = 1654073377;    // Wed, 01 Jun 2022 08:49:37 GMT
constexpr long long new_year_eve = 1672531199; // Sat, 31 Dec 2022 23:59:59 GMT

// One top-level directory holding a file and a subdirectory. The test checks the console listing,
// every byte of out.cpp and every byte of out.h for the default little-endian output, with labels
// built from the path.
TEST(golden, a_directory_with_a_file_and_a_nested_directory) {
    test::temp_dir dir;
    test::write_file(dir / "web/a.txt", "ABCDEFGH");
    test::write_file(dir / "web/css/b.css", "x");
    // The times are set after the files are written, so no later write changes them, and every
    // record here gets the same pair of date strings.
    test::set_all_mtimes(dir.path(), june_2022);
    // The run resolves "web" and creates out.cpp and out.h relative to the current directory, so
    // it must start inside the temporary tree.
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process({"out.cpp", "web"});
    ASSERT_EQ(r.exit_code, 0) << r.out;

    EXPECT_EQ(r.out,
              ":: resource builder for tavrix  2022-05-31\n\n"
              "<out.cpp>  \n<out.h>  \n<out.1.tmp>\n<out.2.tmp>\n<out.3.tmp>\n<out.4.tmp>\n\n"
              "[web]\n"
              "\n"
              "[web/*]\n"
              " web/a.txt\n"
              "\n"
              "[web/css/*]\n"
              " web/css/b.css\n"
              "\n"
              "\n[finished]\n");

    // Words are little-endian by default: "ABCDEFGH" puts 0x41 in the low byte, giving
    // 0x4847464544434241, and b.css's one byte 0x78 fills only the low end. Each path pointer is
    // an offset into one string. In "/web/css/b.css", +1 drops the slash, +5 skips "/web/" to the
    // path below the top-level directory, and +9 skips "/web/css/" to the file name; for a.txt the
    // last two meet at +5. The root index holds only nullptr with length 0, and css has no index
    // of its own, so sort_all sorts just the root and web.
    EXPECT_EQ(
        test::read_file(dir / "out.cpp"),
        "#include \"pch.h\"\n\n\n"
        "namespace ko_res_data\n{\n"
        "\tnamespace ko_res_path { static const char web_a_txt[] = \"/web/a.txt\"; }\n"
        "\tconst uint64_t web_a_txt[1] =\n\t{\n\t\t0x4847464544434241\n\t};\n\n"
        "\tnamespace ko_res_path { static const char web_css_b_css[] = \"/web/css/b.css\"; }\n"
        "\tconst uint64_t web_css_b_css[1] =\n\t{\n\t\t0x0000000000000078\n\t};\n\n"
        "}\n\n\n"
        "namespace ko_res\n{\n"
        "namespace web\n\t{\n"
        "\t\tconst ko_resource web_a_txt =\n\t\t{\n"
        "\t\t\tL\"a.txt\",\n"
        "\t\t\tko_res_data::ko_res_path::web_a_txt,\n"
        "\t\t\tko_res_data::ko_res_path::web_a_txt + 1,\n"
        "\t\t\tko_res_data::ko_res_path::web_a_txt + 5,\n"
        "\t\t\tko_res_data::ko_res_path::web_a_txt + 5,\n"
        "\t\t\tHTTP_CONTENT_TYPE_TEXT_PLAIN,\n"
        "\t\t\tTXT_ENCODING_ANSI,\n"
        "\t\t\t8,\n\t\t\t8,\n\t\t\t4,\n"
        "\t\t\treinterpret_cast<const char *>(ko_res_data::web_a_txt),\n"
        "\t\t\treinterpret_cast<const char *>(ko_res_data::web_a_txt) + 0,\n"
        "\t\t\t\"Wed, 01 Jun 2022 08:49:37 GMT\",\n"
        "\t\t\t\"wed, 01 jun 2022 08:49:37 gmt\",\n"
        "\t\t};\n\n"
        "\tnamespace css\n\t\t{\n"
        "\t\t\tconst ko_resource web_css_b_css =\n\t\t\t{\n"
        "\t\t\t\tL\"b.css\",\n"
        "\t\t\t\tko_res_data::ko_res_path::web_css_b_css,\n"
        "\t\t\t\tko_res_data::ko_res_path::web_css_b_css + 1,\n"
        "\t\t\t\tko_res_data::ko_res_path::web_css_b_css + 5,\n"
        "\t\t\t\tko_res_data::ko_res_path::web_css_b_css + 9,\n"
        "\t\t\t\tHTTP_CONTENT_TYPE_TEXT_CSS,\n"
        "\t\t\t\tTXT_ENCODING_ANSI,\n"
        "\t\t\t\t1,\n\t\t\t\t1,\n\t\t\t\t0,\n"
        "\t\t\t\treinterpret_cast<const char *>(ko_res_data::web_css_b_css),\n"
        "\t\t\t\treinterpret_cast<const char *>(ko_res_data::web_css_b_css) + 0,\n"
        "\t\t\t\t\"Wed, 01 Jun 2022 08:49:37 GMT\",\n"
        "\t\t\t\t\"wed, 01 jun 2022 08:49:37 gmt\",\n"
        "\t\t\t};\n\n"
        "\t\t}\n\n"
        "\n\t\tconst ko_resource * all[] =\n\t\t{\n"
        "\t\t\t&::ko_res::web::web_a_txt,\n"
        "\t\t\t&::ko_res::web::css::web_css_b_css,\n"
        "\t\t};\n\n\t\tconst size_t all_length = ARRAYSIZE(all);\n"
        "\t}\n\n"
        "\n\tconst ko_resource * all[] =\n\t{\n"
        "\t\tnullptr,\n"
        "\t};\n\n\tconst size_t all_length = 0;\n"
        "\n\tvoid sort_all()\n\t{\n"
        "\t\tqsort(all, all_length, sizeof(*all), ko_res_compare);\n"
        "\t\tqsort(web::all, web::all_length, sizeof(*web::all), ko_res_compare);\n"
        "\t}\n"
        "}\n\n\n");

    // The header mirrors the namespaces with extern declarations. Only the root and the top-level
    // web namespace declare all and all_length, matching the indexes defined in out.cpp.
    EXPECT_EQ(test::read_file(dir / "out.h"),
              "namespace ko_res\n{\n"
              "\n\tnamespace web\n\t{\n"
              "\t\textern const ko_resource web_a_txt;\n"
              "\n\t\tnamespace css\n\t\t{\n"
              "\t\t\textern const ko_resource web_css_b_css;\n"
              "\t\t}\n\n"
              "\n\t\textern const ko_resource * all[];\n\t\textern const size_t all_length;\n"
              "\t}\n\n"
              "\n\textern const ko_resource * all[];\n\textern const size_t all_length;\n"
              "}\n\n\n");
}

// The expected out.cpp for make_flat_tree run with -b and flat labels. Words are big-endian, so
// "123456789" fills the first word from its high byte, 0x3132333435363738, and the ninth byte 0x39
// starts a second word, zero-padded at the low end. Nine bytes need two 64-bit words and three
// bytes need one. With flat labels the records are named nine_bin and x_js after the file alone.
const std::string flat_big_endian_cpp =
    "#include \"pch.h\"\n\n\n"
    "namespace ko_res_data\n{\n"
    "\tnamespace ko_res_path { static const char nine_bin[] = \"/nine.bin\"; }\n"
    "\tconst uint64_t nine_bin[2] =\n\t{\n\t\t0x3132333435363738, 0x3900000000000000\n\t};\n\n"
    // The path is keyed by the data array's name, which is unique, not by
    // the flat record label.
    "\tnamespace ko_res_path { static const char one_x_js[] = \"/one/x.js\"; }\n"
    "\tconst uint64_t one_x_js[1] =\n\t{\n\t\t0x6162630000000000\n\t};\n\n"
    "}\n\n\n"
    "namespace ko_res\n{\n"
    "\tconst ko_resource nine_bin =\n\t{\n"
    "\t\tL\"nine.bin\",\n"
    "\t\tko_res_data::ko_res_path::nine_bin,\n"
    "\t\tko_res_data::ko_res_path::nine_bin + 1,\n"
    "\t\tko_res_data::ko_res_path::nine_bin + 1,\n"
    "\t\tko_res_data::ko_res_path::nine_bin + 1,\n"
    "\t\tHTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM,\n"
    "\t\tTXT_ENCODING_ANSI,\n"
    "\t\t9,\n\t\t9,\n\t\t4,\n"
    "\t\treinterpret_cast<const char *>(ko_res_data::nine_bin),\n"
    "\t\treinterpret_cast<const char *>(ko_res_data::nine_bin) + 0,\n"
    "\t\t\"Sat, 31 Dec 2022 23:59:59 GMT\",\n"
    "\t\t\"sat, 31 dec 2022 23:59:59 gmt\",\n"
    "\t};\n\n"
    "namespace one\n\t{\n"
    "\t\tconst ko_resource x_js =\n\t\t{\n"
    "\t\t\tL\"x.js\",\n"
    "\t\t\tko_res_data::ko_res_path::one_x_js,\n"
    "\t\t\tko_res_data::ko_res_path::one_x_js + 1,\n"
    "\t\t\tko_res_data::ko_res_path::one_x_js + 5,\n"
    "\t\t\tko_res_data::ko_res_path::one_x_js + 5,\n"
    "\t\t\tHTTP_CONTENT_TYPE_APPLICATION_JAVASCRIPT,\n"
    "\t\t\tTXT_ENCODING_ANSI,\n"
    "\t\t\t3,\n\t\t\t3,\n\t\t\t1,\n"
    "\t\t\treinterpret_cast<const char *>(ko_res_data::one_x_js),\n"
    "\t\t\treinterpret_cast<const char *>(ko_res_data::one_x_js) + 0,\n"
    "\t\t\t\"Sat, 31 Dec 2022 23:59:59 GMT\",\n"
    "\t\t\t\"sat, 31 dec 2022 23:59:59 gmt\",\n"
    "\t\t};\n\n"
    "\n\t\tconst ko_resource * all[] =\n\t\t{\n"
    "\t\t\t&::ko_res::one::x_js,\n"
    "\t\t};\n\n\t\tconst size_t all_length = ARRAYSIZE(all);\n"
    "\t}\n\n"
    // An empty top-level directory still gets its index: one null pointer.
    "\tnamespace two\n\t{\n"
    "\n\t\tconst ko_resource * all[] =\n\t\t{\n"
    "\t\t\tnullptr,\n"
    "\t\t};\n\n\t\tconst size_t all_length = 0;\n"
    "\t}\n\n"
    "\n\tconst ko_resource * all[] =\n\t{\n"
    "\t\t&nine_bin,\n"
    "\t};\n\n\tconst size_t all_length = ARRAYSIZE(all);\n"
    "\n\tvoid sort_all()\n\t{\n"
    "\t\tqsort(all, all_length, sizeof(*all), ko_res_compare);\n"
    "\t\tqsort(one::all, one::all_length, sizeof(*one::all), ko_res_compare);\n"
    "\t\tqsort(two::all, two::all_length, sizeof(*two::all), ko_res_compare);\n"
    "\t}\n"
    "}\n\n\n";

// The matching header: two holds no records, yet it still declares its index and length.
const std::string flat_big_endian_h =
    "namespace ko_res\n{\n"
    "\textern const ko_resource nine_bin;\n"
    "\n\tnamespace one\n\t{\n"
    "\t\textern const ko_resource x_js;\n"
    "\n\t\textern const ko_resource * all[];\n\t\textern const size_t all_length;\n"
    "\t}\n\n"
    "\tnamespace two\n\t{\n"
    "\n\t\textern const ko_resource * all[];\n\t\textern const size_t all_length;\n"
    "\t}\n\n"
    "\n\textern const ko_resource * all[];\n\textern const size_t all_length;\n"
    "}\n\n\n";

// A root file of nine bytes, a three-byte file in directory one and an empty directory two, all
// stamped with the same time so the date strings are fixed.
void make_flat_tree(const fs::path& d) {
    test::write_file(d / "nine.bin", "123456789");
    test::write_file(d / "one/x.js", "abc");
    fs::create_directories(d / "two");
    test::set_all_mtimes(d, new_year_eve);
}

// Both flags must give the same expected text.
TEST(golden, root_files_flat_labels_big_endian_and_an_empty_directory) {
    // -h sets the same flags as -f.
    for (const char* flat : {"-f", "-h"}) {
        // Each flag gets a fresh tree and working directory, so the second run never meets the
        // first run's out.cpp.
        test::temp_dir dir;
        make_flat_tree(dir.path());
        test::scoped_cwd cwd(dir.path());
        // nine.bin is a file argument and becomes a root record; one and two are directories and
        // become top-level namespaces.
        test::run_result r =
            test::run_in_process({"-q", "-b", flat, "out.cpp", "nine.bin", "one", "two"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        // With -q nothing at all is printed on success.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test::read_file(dir / "out.cpp"), flat_big_endian_cpp) << flat;
        EXPECT_EQ(test::read_file(dir / "out.h"), flat_big_endian_h) << flat;
    }
}

// Two identical trees, one run with -q and one without, must produce pairs that match byte for
// byte.
TEST(golden, quiet_changes_nothing_but_the_console) {
    test::temp_dir loud, quiet;
    for (const test::temp_dir* d : {&loud, &quiet})
        make_flat_tree(d->path());
    // Both runs take the same arguments on trees made the same way, so any difference in the pair
    // could only come from -q.
    std::vector<std::string> args{"-b", "-f", "out.cpp", "nine.bin", "one", "two"};
    {
        test::scoped_cwd cwd(loud.path());
        ASSERT_EQ(test::run_in_process(args).exit_code, 0);
    }
    {
        test::scoped_cwd cwd(quiet.path());
        // -q goes in front; the rest of the arguments are unchanged from the loud run.
        args.insert(args.begin(), "-q");
        ASSERT_EQ(test::run_in_process(args).exit_code, 0);
    }
    // Only the written files are compared here, not the console output, which is expected to
    // differ.
    EXPECT_EQ(test::read_file(loud / "out.cpp"), test::read_file(quiet / "out.cpp"));
    EXPECT_EQ(test::read_file(loud / "out.h"), test::read_file(quiet / "out.h"));
}

// A first run writes the pair for a.txt, and a second run with -a adds b.txt to that pair.
TEST(golden, append_adds_records_and_no_index_to_an_existing_pair) {
    test::temp_dir dir;
    test::write_file(dir / "a.txt", "A");
    test::write_file(dir / "b.txt", "B");
    test::set_all_mtimes(dir.path(), june_2022);
    test::scoped_cwd cwd(dir.path());
    // This run is without -a, and its whole text must survive unchanged as the prefix of the
    // appended files.
    ASSERT_EQ(test::run_in_process({"-q", "out.cpp", "a.txt"}).exit_code, 0);
    std::string first_cpp = test::read_file(dir / "out.cpp");
    std::string first_h = test::read_file(dir / "out.h");
    test::run_result r = test::run_in_process({"-a", "out.cpp", "b.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The listing marks each output with " +" when it is appended to, where a fresh run shows two
    // spaces.
    EXPECT_NE(r.out.find("<out.cpp> +\n<out.h> +\n"), std::string::npos) << r.out;
    // The appended part is a new ko_res_data block and a new ko_res block holding only the record.
    // No all array, all_length or sort_all is written again, because the first part already
    // defines them. A one-byte file gives the counts 1, 1 and 0.
    EXPECT_EQ(test::read_file(dir / "out.cpp"),
              first_cpp + "namespace ko_res_data\n{\n"
                          "\tnamespace ko_res_path { static const char b_txt[] = \"/b.txt\"; }\n"
                          "\tconst uint64_t b_txt[1] =\n\t{\n\t\t0x0000000000000042\n\t};\n\n"
                          "}\n\n\n"
                          "namespace ko_res\n{\n"
                          "\tconst ko_resource b_txt =\n\t{\n"
                          "\t\tL\"b.txt\",\n"
                          "\t\tko_res_data::ko_res_path::b_txt,\n"
                          "\t\tko_res_data::ko_res_path::b_txt + 1,\n"
                          "\t\tko_res_data::ko_res_path::b_txt + 1,\n"
                          "\t\tko_res_data::ko_res_path::b_txt + 1,\n"
                          "\t\tHTTP_CONTENT_TYPE_TEXT_PLAIN,\n"
                          "\t\tTXT_ENCODING_ANSI,\n"
                          "\t\t1,\n\t\t1,\n\t\t0,\n"
                          "\t\treinterpret_cast<const char *>(ko_res_data::b_txt),\n"
                          "\t\treinterpret_cast<const char *>(ko_res_data::b_txt) + 0,\n"
                          "\t\t\"Wed, 01 Jun 2022 08:49:37 GMT\",\n"
                          "\t\t\"wed, 01 jun 2022 08:49:37 gmt\",\n"
                          "\t};\n\n"
                          "}\n\n\n");
    // The header gains only an extern declaration for b_txt, in a new ko_res block.
    EXPECT_EQ(test::read_file(dir / "out.h"), first_h + "namespace ko_res\n{\n"
                                                        "\textern const ko_resource b_txt;\n"
                                                        "}\n\n\n");
}

// A pattern argument searches inside www, so each entry it finds is its own top-level item: css
// becomes a top-level namespace and index.html becomes a root file.
TEST(golden, a_pattern_puts_files_at_the_root_and_directories_at_the_top_level) {
    test::temp_dir dir;
    test::write_file(dir / "www/index.html", "i");
    test::write_file(dir / "www/css/site.css", "c");
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process({"out.cpp", "www/*"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The search delivers "." and "..", which are skipped; css comes before
    // index.html in name order.
    EXPECT_NE(r.out.find("[www/*]\n"
                         "\n"
                         "[www/css/*]\n"
                         " www/css/site.css\n"
                         "\n"
                         " www/index.html\n"
                         "\n"
                         "\n[finished]\n"),
              std::string::npos)
        << r.out;
    std::string cpp = test::read_file(dir / "out.cpp");
    // css is a top-level namespace; its records point past "www/css/".
    EXPECT_NE(cpp.find("namespace css\n\t{\n\t\tconst ko_resource www_css_site_css =\n"),
              std::string::npos)
        << cpp;
    // In "/www/css/site.css", css is the top-level directory, so the path below it and the file
    // name both start at +9, past "/www/css/".
    EXPECT_NE(cpp.find("\t\t\tko_res_data::ko_res_path::www_css_site_css + 9,\n"
                       "\t\t\tko_res_data::ko_res_path::www_css_site_css + 9,\n"),
              std::string::npos);
    // index.html is a root file, so it is listed in the root index rather than in a namespace's.
    EXPECT_NE(cpp.find("\t\t&www_index_html,\n"), std::string::npos);
    // Found by the pattern, css is top-level and so gets an index of its own, which sort_all
    // sorts.
    EXPECT_NE(cpp.find("qsort(css::all, css::all_length, sizeof(*css::all), ko_res_compare);"),
              std::string::npos);
}

// The arguments "src/www" and "src/app.js" carry a directory part, which stays in every stored
// path and identifier.
TEST(golden, an_argument_with_a_directory_part_keeps_it_in_every_path) {
    test::temp_dir dir;
    test::write_file(dir / "src/www/index.html", "i");
    test::write_file(dir / "src/app.js", "a");
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process({"out.cpp", "src/www", "src/app.js"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[src/www]\n\n[src/www/*]\n src/www/index.html\n\n[src/app.js]\n"
                         " src/app.js\n\n\n[finished]\n"),
              std::string::npos)
        << r.out;
    std::string cpp = test::read_file(dir / "out.cpp");
    // The path below the top-level directory starts after "src/www/".
    EXPECT_NE(cpp.find("\tnamespace ko_res_path { static const char src_www_index_html[] = "
                       "\"/src/www/index.html\"; }\n"),
              std::string::npos)
        << cpp;
    // In "/src/www/index.html", +1 drops the leading slash and +9 skips "/src/www/". With www as
    // the top-level directory, the path below it and the file name are therefore both
    // "index.html".
    EXPECT_NE(cpp.find("\t\tconst ko_resource src_www_index_html =\n\t\t{\n"
                       "\t\t\tL\"index.html\",\n"
                       "\t\t\tko_res_data::ko_res_path::src_www_index_html,\n"
                       "\t\t\tko_res_data::ko_res_path::src_www_index_html + 1,\n"
                       "\t\t\tko_res_data::ko_res_path::src_www_index_html + 9,\n"
                       "\t\t\tko_res_data::ko_res_path::src_www_index_html + 9,\n"),
              std::string::npos)
        << cpp;
    // A file argument with a directory part is a root file, no namespace.
    EXPECT_NE(cpp.find("\tconst ko_resource src_app_js =\n\t{\n"), std::string::npos);
    // For a root file, the path below the top level is the whole path at +1, and the file name
    // "app.js" starts at +5, past "/src/".
    EXPECT_NE(cpp.find("\t\tko_res_data::ko_res_path::src_app_js + "
                       "1,\n\t\tko_res_data::ko_res_path::src_app_js + 5,\n"),
              std::string::npos);
}

// -d changes the directory that the sources after it are resolved in. Both the joined form and the
// separate form are checked.
TEST(golden, directory_changes_resolve_the_sources_that_follow) {
    test::temp_dir dir;
    test::write_file(dir / "src/file.txt", "f");
    test::scoped_cwd cwd(dir.path());
    // Each run overwrites the same out.cpp in the starting directory.
    for (std::vector<std::string> args : {std::vector<std::string>{"out.cpp", "-dsrc", "file.txt"},
                                          {"out.cpp", "-d", "src", "file.txt"}}) {
        test::run_result r = test::run_in_process(args);
        ASSERT_EQ(r.exit_code, 0) << r.out;
        // The listing shows the change as "cd [src]", then the argument as written, without a src
        // prefix.
        EXPECT_NE(r.out.find("cd [src]\n[file.txt]\n file.txt\n\n"), std::string::npos) << r.out;
        std::string cpp = test::read_file(dir / "out.cpp");
        // The stored path is relative to src, so the directory change leaves no trace in the
        // record.
        EXPECT_NE(cpp.find("static const char file_txt[] = \"/file.txt\";"), std::string::npos);
        // The output is still written where the run started, not in the directory -d switched to.
        EXPECT_FALSE(fs::exists(dir / "src/out.cpp"));
    }
}

// Two sources that match nothing come before one that exists.
TEST(golden, what_is_not_found_is_reported_and_the_rest_still_embedded) {
    test::temp_dir dir;
    test::write_file(dir / "www/a.txt", "a");
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process({"out.cpp", "www/*.none", "nothing", "www"});
    // The exit code is 2 when a source is not found, even though the rest is still generated.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.out.find("[www/*.none]\nh_dir(www/*.none) failed: 2\n"
                         "[nothing]\nh_dir(nothing) failed: 2\n"
                         "[www]\n\n[www/*]\n www/a.txt\n\n"),
              std::string::npos)
        << r.out;
    // The closing line reads "[FAILED]" in place of "[finished]".
    EXPECT_NE(r.out.find("\n[FAILED]\n"), std::string::npos);
    // www is still embedded after the two failures.
    EXPECT_NE(test::read_file(dir / "out.cpp").find("const ko_resource www_a_txt ="),
              std::string::npos);
}

// Names that the walk skips, set beside similar names that it keeps.
TEST(golden, skipped_names_are_never_walked) {
    test::temp_dir dir;
    // "_", "~", "..." and "..x" are written but must not appear in the listing. With no --exclude
    // given, .git is walked like any other directory.
    for (const char* n : {"_", "~", "...", "..x", ".git/x.txt", "_x", "~x", "a.txt"})
        test::write_file(dir / "w" / n, "x");
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process({"out.cpp", "w/*"});
    // The kept entries appear in name order, after the .git directory's block.
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // w/_x and w/~x both make the identifier w__x: the later one is renamed.
    EXPECT_NE(r.out.find("[w/*]\n\n[w/.git/*]\n w/.git/x.txt\n\n w/_x\n w/a.txt\n w/~x\n"
                         "renamed duplicate name [w/~x] to [w__x_2]\n\n"),
              std::string::npos)
        << r.out;
}

} // namespace
