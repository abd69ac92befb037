// The generated pair of a run that embeds nothing, in normal and append
// mode, the names derived from the target, and where the messages go.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// These are the exact bytes a run that embeds nothing writes. Tests compare whole files against
// this text, so any change in blank lines or tabs in the output breaks them.
const std::string empty_cpp = "#include \"pch.h\"\n\n\n"
                              "namespace ko_res_data\n{\n}\n\n\n"
                              "namespace ko_res\n{\n"
                              // The root index is always defined: empty, it
                              // holds one null pointer and has length 0.
                              "\n\tconst ko_resource * all[] =\n\t{\n"
                              "\t\tnullptr,\n"
                              "\t};\n\n\tconst size_t all_length = 0;\n"
                              "\n\tvoid sort_all()\n\t{\n"
                              "\t\tqsort(all, all_length, sizeof(*all), ko_res_compare);\n"
                              "\t}\n"
                              "}\n\n\n";
// The header declares only the index and its length; sort_all is defined in the source but not
// declared here.
const std::string empty_h = "namespace ko_res\n{\n"
                            "\n\textern const ko_resource * all[];\n"
                            "\textern const size_t all_length;\n"
                            "}\n\n\n";

// Staging files are known by their .tmp extension. The search runs through every subdirectory and
// returns false at the first one found.
bool no_staging_left(const fs::path& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".tmp") return false;
    return true;
}

TEST(output, a_run_that_embeds_nothing_writes_the_empty_pair) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    // Here "-d" and "." are separate arguments; later tests pass them joined as "-d.", and both
    // forms are accepted.
    test::run_result r = test::run_in_process({"-q", "site.cpp", "-d", "."});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(test::read_file(dir / "site.cpp"), empty_cpp);
    EXPECT_EQ(test::read_file(dir / "site.h"), empty_h);
    EXPECT_TRUE(no_staging_left(dir.path()));
}

// The old files are about 5000 bytes, far longer than the empty pair, so the equality below proves
// the old tail is gone and not just overwritten at the front.
TEST(output, an_existing_longer_pair_is_replaced_whole) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::write_file(dir / "site.cpp", "#include \"pch.h\"\n" + std::string(5000, 'x'));
    test::write_file(dir / "site.h", "namespace ko_res\n{\n" + std::string(5000, 'y'));
    ASSERT_EQ(test::run_in_process({"-q", "site.cpp", "-d."}).exit_code, 0);
    EXPECT_EQ(test::read_file(dir / "site.cpp"), empty_cpp);
    EXPECT_EQ(test::read_file(dir / "site.h"), empty_h);
}

TEST(output, append_mode_adds_namespace_blocks_without_any_index) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::write_file(dir / "site.cpp", "#include \"pch.h\"\n// old source\n");
    test::write_file(dir / "site.h", "namespace ko_res\n{\n// old header\n");
    // Without -q the listing is printed: "+" marks the two appended files, and only one staging
    // file, site.1.tmp, appears, against four in a normal run (see the site.cpp row of
    // header_names).
    test::run_result r = test::run_in_process({"-a", "site.cpp", "-d", "."});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(test::read_file(dir / "site.cpp"), "#include \"pch.h\"\n// old source\n"
                                                 "namespace ko_res_data\n{\n}\n\n\n"
                                                 "namespace ko_res\n{\n}\n\n\n");
    // The old header had no closing brace, and it is left so; the new block is added after it as
    // it stands.
    EXPECT_EQ(test::read_file(dir / "site.h"),
              "namespace ko_res\n{\n// old header\nnamespace ko_res\n{\n}\n\n\n");
    EXPECT_NE(r.out.find("<site.cpp> +\n<site.h> +\n<site.1.tmp>\n"), std::string::npos) << r.out;
    EXPECT_TRUE(no_staging_left(dir.path()));
}

// With nothing to append to, the source begins as a new one does, so that
// it compiles on its own and a later run knows it for its own.
TEST(output, append_mode_onto_missing_or_empty_files_begins_them_with_the_include_line) {
    // The test runs twice: first with neither file present, then with both files present but
    // empty. Both cases must give the same pair.
    for (bool empty_files : {false, true}) {
        test::temp_dir dir;
        test::scoped_cwd cwd(dir.path());
        if (empty_files) {
            test::write_file(dir / "site.cpp", "");
            test::write_file(dir / "site.h", "");
        }
        ASSERT_EQ(test::run_in_process({"-q", "-a", "site.cpp", "-d."}).exit_code, 0);
        EXPECT_EQ(
            test::read_file(dir / "site.cpp"),
            "#include \"pch.h\"\n\n\nnamespace ko_res_data\n{\n}\n\n\nnamespace ko_res\n{\n}\n\n\n")
            << empty_files;
        EXPECT_EQ(test::read_file(dir / "site.h"), "namespace ko_res\n{\n}\n\n\n") << empty_files;
    }
}

// What the target held is copied into the new file first; when that
// fails, the run does not begin and the pair stays as it was.
TEST(output, append_mode_that_cannot_copy_the_old_text_leaves_the_pair_as_it_was) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    const std::string old_cpp = "#include \"pch.h\"\n// old source\n";
    test::write_file(dir / "site.cpp", old_cpp);
    test::write_file(dir / "site.h", "namespace ko_res\n{\n");
    // Lambdas assigned through api stand in for the tool's system calls; a hook can still reach
    // the real call through sys::native_api(), as later tests do.
    test::scoped_api api;
    // Every write fails, having written nothing, so the first write the run makes, copying the old
    // source, is the one that fails.
    api->write_file = [](sys::handle, const void*, std::uint32_t, std::uint32_t* done) {
        *done = 0;
        sys::api().set_last_error(sys::error_disk_full);
        return false;
    };
    test::run_result r = test::run_in_process({"-q", "-a", "site.cpp", "-d."});
    // -1 here, as for an unopenable header, against 2 for a failure after the run has begun.
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.out.rfind("write(site.cpp)\n   ^ERROR: 112, ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\ncannot append to DST.cpp [site.cpp]\n\n[FAILED]\n\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(test::read_file(dir / "site.cpp"), old_cpp);
    EXPECT_EQ(test::read_file(dir / "site.h"), "namespace ko_res\n{\n");
    // The distance between the two directory iterators counts the entries: 2 means only site.cpp
    // and site.h remain, with no staging file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// One row: a target, the header expected for it, and a piece of the printed listing that must
// appear.
struct naming {
    std::string target;
    std::string header;  // relative to the run's directory
    std::string listing; // the opening lines printed
};

class header_names : public testing::TestWithParam<naming> {};

// The header is the target cut at its last dot plus ".h", or plus "h" when there is no dot: "site"
// gives "siteh" and staging files "site1.tmp". Row four cuts "out.d/site" at the dot in "out.d",
// giving "out.h" and "out.1.tmp" in the run's directory.
TEST_P(header_names, derive_from_the_last_dot_of_the_target) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    // out.d must exist for the target out.d/site to be written.
    fs::create_directories(dir / "out.d");
    // Without -q the listing is printed, which the find below needs.
    test::run_result r = test::run_in_process({GetParam().target, "-d."});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir / GetParam().target));
    EXPECT_TRUE(fs::exists(dir / GetParam().header)) << GetParam().header;
    EXPECT_NE(r.out.find(GetParam().listing), std::string::npos) << r.out;
    EXPECT_TRUE(no_staging_left(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    output, header_names,
    testing::Values(naming{"site.cpp", "site.h",
                           "<site.cpp>  \n<site.h>  \n<site.1.tmp>\n<site.2.tmp>\n<site.3.tmp>\n"
                           "<site.4.tmp>\n\n"},
                    naming{"site", "siteh",
                           "<site>  \n<siteh>  \n<site1.tmp>\n<site2.tmp>\n<site3.tmp>\n"
                           "<site4.tmp>\n\n"},
                    naming{"a.b.cc", "a.b.h", "<a.b.cc>  \n<a.b.h>  \n<a.b.1.tmp>\n"},
                    // A dot only in a directory part is taken as the extension.
                    naming{"out.d/site", "out.h", "<out.d/site>  \n<out.h>  \n<out.1.tmp>\n"}));

TEST(output, a_header_that_cannot_be_opened_fails_the_run_and_leaves_no_staging) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    // Opening a directory as the header fails with a read error.
    fs::create_directory(dir / "site.h"); // a directory where the header goes
    test::run_result r = test::run_in_process({"site.cpp", "-d."});
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_NE(r.out.find("read(site.h)\n   ^ERROR: 5, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cannot open DST.h [site.h]\n\n[FAILED]\n\n"), std::string::npos) << r.out;
    // No "cd [" line appears, so the run stopped before changing into the -d directory; the header
    // is checked before the source is begun.
    EXPECT_EQ(r.out.find("cd ["), std::string::npos);
    // Nothing was begun: no source either.
    EXPECT_FALSE(fs::exists(dir / "site.cpp"));
    EXPECT_TRUE(no_staging_left(dir.path()));
}

TEST(output, a_staging_file_that_cannot_be_opened_closes_the_others) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::scoped_api api;
    // The counter is static so that the capture-free lambdas can reach it, and it is reset because
    // a static keeps its value when the test is run again in the same process.
    static int open_files = 0;
    open_files = 0;
    api->create_file = [](const char16_t* n, std::uint32_t a, std::uint32_t d,
                          std::uint32_t f) -> sys::handle {
        // Only the third staging file fails to open, so two staging files and the pair are already
        // open when the failure comes. The count returning to 0 shows that each of them was
        // closed.
        if (std::u16string(n) == u"site.3.tmp") {
            sys::api().set_last_error(sys::error_too_many_open_files);
            return sys::invalid_handle;
        }
        sys::handle h = sys::native_api().create_file(n, a, d, f);
        if (h != sys::invalid_handle) ++open_files;
        return h;
    };
    api->create_new_output = [](const char16_t* n) -> sys::handle {
        sys::handle h = sys::native_api().create_new_output(n);
        if (h != sys::invalid_handle) ++open_files;
        return h;
    };
    api->close_handle = [](sys::handle h) {
        --open_files;
        return sys::native_api().close_handle(h);
    };
    test::run_result r = test::run_in_process({"site.cpp", "-d."});
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_NE(r.out.find("cannot open DST.3.tmp [site.3.tmp]\n"), std::string::npos) << r.out;
    EXPECT_EQ(open_files, 0);
    // The new files went with their handles.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(output, a_full_disk_while_finishing_is_a_failure_not_a_success) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::scoped_api api;
    // Like open_files above, this is static and reset before each run.
    static int writes = 0;
    writes = 0;
    // The limit of 9 counts the tool's own writes. If the number of writes before the final copy
    // changes, the failure lands elsewhere.
    api->write_file = [](sys::handle h, const void* d, std::uint32_t n, std::uint32_t* done) {
        // Everything up to the assembly works; copying onto DST.cpp fails.
        if (++writes > 9) {
            *done = 0;
            sys::api().set_last_error(sys::error_disk_full);
            return false;
        }
        return sys::native_api().write_file(h, d, n, done);
    };
    test::run_result r = test::run_in_process({"-q", "site.cpp", "-d."});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.out.find("\n[FAILED]\n"), std::string::npos) << r.out;
}

TEST(output, standard_output_as_target_carries_only_the_generated_source) {
    test::temp_dir dir;
    // run_exe runs the built program in dir as a separate process, so its standard output and
    // standard error can be told apart. "-" gives the header "-h", as a target with no dot does.
    test::run_result r = test::run_exe({"-", "-d", "."}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, empty_cpp);
    // Every message went to standard error instead.
    EXPECT_NE(r.err.find("<->  \n<-h>  \n<-1.tmp>\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cd [.]\n\n[finished]\n"), std::string::npos) << r.err;
    EXPECT_EQ(test::read_file(dir / "-h"), empty_h);
    EXPECT_TRUE(no_staging_left(dir.path()));
}

} // namespace

namespace {

TEST(output, files_with_the_staging_names_are_left_alone) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    // Files that already carry staging names are not overwritten or removed, and the run still
    // succeeds and writes its own source.
    test::write_file(dir / "site.1.tmp", "mine");
    test::write_file(dir / "site.4.tmp", "mine too");
    ASSERT_EQ(test::run_in_process({"-q", "site.cpp", "-d."}).exit_code, 0);
    EXPECT_EQ(test::read_file(dir / "site.1.tmp"), "mine");
    EXPECT_EQ(test::read_file(dir / "site.4.tmp"), "mine too");
    EXPECT_EQ(test::read_file(dir / "site.cpp"), empty_cpp);
}

TEST(output, a_target_that_is_its_own_header_is_refused) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    // "res.h" cut at its last dot plus ".h" gives "res.h" again, so the target and the header
    // would be one file; the run is refused with -1 before any staging file is made.
    test::run_result r = test::run_in_process({"res.h", "-d."});
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_NE(r.out.find("target and header are the same file [res.h]\n\n[FAILED]\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(no_staging_left(dir.path()));
}

} // namespace
