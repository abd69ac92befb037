// Source arguments in the forms users type them: with the separator shell
// completion adds, the current or parent directory, and names the walk
// never takes, which are reported rather than dropped.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// A tree in tree/, with the runs' outputs beside it so that no run embeds
// another's.
struct two_runs : testing::Test {
    test::temp_dir dir;
    void SetUp() override {
        test::write_file(dir / "tree/www/a.txt", "a");
        test::write_file(dir / "tree/www/css/b.css", "b");
        test::write_file(dir / "tree/c.txt", "c");
        test::set_all_mtimes(dir / "tree", 1672531199);
    }
    // The pair a run with these sources writes, from the directory rel
    // below tree/.
    std::string pair_of(const std::string& name, const std::string& rel,
                        const std::vector<std::string>& sources) {
        test::scoped_cwd cwd(dir / "tree" / rel);
        std::string target = (dir / (name + ".cpp")).string();
        std::vector<std::string> args{"-q", target};
        args.insert(args.end(), sources.begin(), sources.end());
        test::run_result r = test::run_in_process(args);
        EXPECT_EQ(r.exit_code, 0) << name << "\n" << r.out;
        return test::read_file(dir / (name + ".cpp")) + test::read_file(dir / (name + ".h"));
    }
};

struct same_walk {
    std::string rel;       // where the run starts, below tree/
    std::string typed;     // the argument as typed
    std::string meant;     // the argument it stands for
    std::string contains;  // a line of the source that shows where the files went
    std::string also = ""; // and another
};

class source_forms : public two_runs, public testing::WithParamInterface<same_walk> {};

TEST_P(source_forms, walk_as_the_argument_they_stand_for) {
    const same_walk& c = GetParam();
    std::string typed = pair_of("typed", c.rel, {c.typed});
    std::string meant = pair_of("meant", c.rel, {c.meant});
    EXPECT_EQ(typed, meant);
    EXPECT_NE(typed.find(c.contains), std::string::npos) << typed;
    if (!c.also.empty()) {
        EXPECT_NE(typed.find(c.also), std::string::npos) << typed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    source_arguments, source_forms,
    testing::Values(
        // Separators at the end, as completion types them.
        same_walk{".", "www/", "www", "namespace www\n"},
        same_walk{".", "www//", "www", "namespace www\n"},
        same_walk{".", "www\\", "www", "namespace www\n"},
        same_walk{"www", "css/", "css", "css_b_css[] = \"/css/b.css\";"},
        // A directory named by "." or "..": its entries at the root level,
        // each with its path and a record one level deep.
        same_walk{".", ".", "*", "c_txt[] = \"/c.txt\";", "\t\tko_res_data::ko_res_path::c_txt,\n"},
        same_walk{".", "./", "*", "c_txt[] = \"/c.txt\";",
                  "\t\tko_res_data::ko_res_path::c_txt,\n"},
        same_walk{".", "www/.", "www/*", "www_a_txt[] = \"/www/a.txt\";",
                  "\t\tko_res_data::ko_res_path::www_a_txt,\n"},
        same_walk{"www", "..", "../*", "___c_txt[] = \"/../c.txt\";",
                  "\t\tko_res_data::ko_res_path::___c_txt,\n"},
        same_walk{".", "www/css/..", "www/css/../*", "www_css____a_txt[] = \"/www/css/../a.txt\";",
                  "\t\tko_res_data::ko_res_path::www_css____a_txt,\n"}));

// A name the walk always skips, named as a source itself: reported, and
// the run fails, instead of a run that embeds nothing and says nothing.
TEST(source_arguments, a_name_the_walk_skips_is_reported_when_it_is_the_source) {
    test::temp_dir dir;
    for (const char* n : {"_", "~", "...", "..x", "w/_", "w/a.txt"})
        test::write_file(dir / n, "x");
    test::scoped_cwd cwd(dir.path());
    test::run_result r =
        test::run_in_process({"-q", "out.cpp", "_", "~", "...", "..x/", "w/_", "w/a.txt"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "skipped by its name, not embedded [_]\n"
                     "skipped by its name, not embedded [~]\n"
                     "skipped by its name, not embedded [...]\n"
                     "skipped by its name, not embedded [..x]\n"
                     "skipped by its name, not embedded [w/_]\n"
                     "\n[FAILED]\n\n");
    EXPECT_NE(test::read_file(dir / "out.cpp").find("const ko_resource w_a_txt ="),
              std::string::npos);

    // Inside a walk, and matched by a pattern, the same names stay silent.
    test::run_result walked = test::run_in_process({"-q", "all.cpp", "*"});
    EXPECT_EQ(walked.exit_code, 0) << walked.out;
    EXPECT_EQ(walked.out, "");
}

} // namespace
