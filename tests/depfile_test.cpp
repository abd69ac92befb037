// --depfile: the Make rule a run writes beside its pair, what it names, from
// where, and how it is put in place like the pair.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// Builds one tree for the walks: notes.txt at the root, and under assets a www directory that
// holds files the first test drops by pattern or by name (.DS_Store, app.js.map, drafts) beside
// files it keeps, plus favicon.ico and logo.png for the pattern to tell apart.
void make_tree(const fs::path& root) {
    test::write_file(root / "assets" / "www" / "index.html", "<p>hi</p>\n");
    test::write_file(root / "assets" / "www" / "css" / "site.css", "p{}\n");
    test::write_file(root / "assets" / "www" / "my page.html", "x");
    test::write_file(root / "assets" / "www" / ".DS_Store", "x");
    test::write_file(root / "assets" / "www" / "app.js.map", "x");
    test::write_file(root / "assets" / "www" / "drafts" / "a.txt", "x");
    test::write_file(root / "assets" / "favicon.ico", "ico");
    test::write_file(root / "assets" / "logo.png", "png");
    test::write_file(root / "notes.txt", "n");
}

// Sources resolve from the starting directory until -d assets, so notes.txt is named bare and
// everything after it sits under assets/. The pattern *.ico matches favicon.ico but not logo.png,
// and missing.txt does not exist.
TEST(depfile, names_every_file_and_directory_walked_from_the_starting_directory) {
    test::run_in r;
    make_tree(r.dir.path());
    r.go({"--depfile=out.d", "--exclude=**/*.map", "--exclude=drafts", "-q", "out.cpp", "notes.txt",
          "-d", "assets", "www", "*.ico", "missing.txt"});
    // Exit code 2 comes with the missing source, yet the rule is still written in full, with
    // missing.txt in it. After the prerequisite list, each prerequisite gets an empty rule of its
    // own after a blank line, the usual make form that keeps a build going once that file is
    // deleted. A space in a name is written as a backslash and a space.
    EXPECT_EQ(r.result.exit_code, 2) << r.result.out;
    // Directories and files in the order the walk meets them; what is left
    // out by a pattern or by its name is not named; a pattern names the
    // directory it searches, and a missing source itself, so that either
    // changing makes the target out of date.
    EXPECT_EQ(test::read_file(r.dir / "out.d"), "out.cpp: \\\n"
                                                " notes.txt \\\n"
                                                " assets/www \\\n"
                                                " assets/www/css \\\n"
                                                " assets/www/css/site.css \\\n"
                                                " assets/www/index.html \\\n"
                                                " assets/www/my\\ page.html \\\n"
                                                " assets \\\n"
                                                " assets/favicon.ico \\\n"
                                                " assets/missing.txt\n"
                                                "\n"
                                                "notes.txt:\n"
                                                "\n"
                                                "assets/www:\n"
                                                "\n"
                                                "assets/www/css:\n"
                                                "\n"
                                                "assets/www/css/site.css:\n"
                                                "\n"
                                                "assets/www/index.html:\n"
                                                "\n"
                                                "assets/www/my\\ page.html:\n"
                                                "\n"
                                                "assets:\n"
                                                "\n"
                                                "assets/favicon.ico:\n"
                                                "\n"
                                                "assets/missing.txt:\n");
    // The dependency file is listed with the outputs.
    r.go({"--depfile=out.d", "out.cpp", "notes.txt"});
    // The second run lists its outputs one per line in angle brackets, and out.d comes after out.h
    // and before out.1.tmp.
    EXPECT_NE(r.result.out.find("<out.cpp>  \n<out.h>  \n<out.d>  \n<out.1.tmp>\n"),
              std::string::npos)
        << r.result.out;
}

// Each -d starts from the directory the previous one left, so -d assets then -d www puts css at
// assets/www/css. An absolute -d replaces the chain outright, and its files are named with the
// absolute path.
TEST(depfile, an_empty_walk_and_absolute_and_chained_directory_changes) {
    test::run_in r;
    make_tree(r.dir.path());
    const std::string root = r.dir.path().string();
    r.go({"--depfile=out.d", "-q", "out.cpp", "-d", "assets", "-d", "www", "css", "-d",
          root + "/assets", "logo.png"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    // On Windows the rule's paths have '/' where the command line had '\\'.
    const std::string rule_root = r.dir.path().generic_string();
    // Only what is walked is named. assets/www is changed into but not walked, so the rule starts
    // at assets/www/css. logo.png is named by path, so no directory is listed for it, as with
    // notes.txt above.
    EXPECT_EQ(test::read_file(r.dir / "out.d"),
              "out.cpp: \\\n assets/www/css \\\n assets/www/css/site.css \\\n " + rule_root +
                  "/assets/logo.png\n\nassets/www/css:\n\nassets/www/css/site.css:\n\n" +
                  rule_root + "/assets/logo.png:\n");
    // A run with a directory change and no sources walks nothing, so the rule has no prerequisites
    // and no empty rules follow: just out.cpp: and a newline.
    r.go({"--depfile=out.d", "-q", "out.cpp", "-d", "."});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_EQ(test::read_file(r.dir / "out.d"), "out.cpp:\n");
}

// Only www is walked by name here. The other two directories are reached through -d, and the
// second -d is relative to the first.
TEST(depfile, names_outside_ascii_are_written_in_utf8) {
    test::run_in r;
    // Two, three and four bytes in UTF-8: U+00E9, U+20AC, U+1D11E. Names
    // above U+00FF come in through the directory changes, as a file of
    // such a name cannot be embedded.
    test::write_file(r.dir.path() / fs::path(u8"www/caf\u00e9.css"), "a");
    test::write_file(r.dir.path() / fs::path(u8"\u20acdir/site/a.txt"), "b");
    test::write_file(r.dir.path() / fs::path(u8"\U0001D11Edir/css/b.css"), "c");
    // The -d arguments are spelled as escaped bytes. The second one begins with ../, so the
    // expected paths under it keep that ../ between the two directory names instead of folding it
    // away.
    r.go({"--depfile=out.d", "-q", "out.cpp", "www", "-d",
          "\xE2\x82\xAC"
          "dir",
          "site", "-d",
          "../\xF0\x9D\x84\x9E"
          "dir",
          "css"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    // The expected rule has the same bytes the arguments carried, with each path prefixed by the
    // directory chain exactly as it was given.
    EXPECT_EQ(test::read_file(r.dir / "out.d"), "out.cpp: \\\n"
                                                " www \\\n"
                                                " www/caf\xC3\xA9.css \\\n"
                                                " \xE2\x82\xAC"
                                                "dir/site \\\n"
                                                " \xE2\x82\xAC"
                                                "dir/site/a.txt \\\n"
                                                " \xE2\x82\xAC"
                                                "dir/../\xF0\x9D\x84\x9E"
                                                "dir/css \\\n"
                                                " \xE2\x82\xAC"
                                                "dir/../\xF0\x9D\x84\x9E"
                                                "dir/css/b.css\n"
                                                "\n"
                                                "www:\n"
                                                "\n"
                                                "www/caf\xC3\xA9.css:\n"
                                                "\n"
                                                "\xE2\x82\xAC"
                                                "dir/site:\n"
                                                "\n"
                                                "\xE2\x82\xAC"
                                                "dir/site/a.txt:\n"
                                                "\n"
                                                "\xE2\x82\xAC"
                                                "dir/../\xF0\x9D\x84\x9E"
                                                "dir/css:\n"
                                                "\n"
                                                "\xE2\x82\xAC"
                                                "dir/../\xF0\x9D\x84\x9E"
                                                "dir/css/b.css:\n");
}

// A name containing ';' is skipped only in the rule. The note naming it is the run's whole output,
// and the exit code stays 0.
TEST(depfile, a_name_make_or_ninja_cannot_read_is_left_out_with_a_note) {
    test::run_in r;
    test::write_file(r.dir / "www" / "a;b.txt", "x");
    test::write_file(r.dir / "www" / "c.txt", "x");
    r.go({"--depfile=out.d", "-q", "out.cpp", "www"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_EQ(r.result.out, "left out of the dependency file, make and ninja cannot read its name "
                            "[www/a;b.txt]\n");
    // Still embedded, and its directory is named.
    EXPECT_NE(r.cpp.find("www_a_b_txt["), std::string::npos);
    // The rule names www and c.txt alone. Because the directory is listed, an addition or removal
    // in www still reaches make and ninja.
    EXPECT_EQ(test::read_file(r.dir / "out.d"),
              "out.cpp: \\\n www \\\n www/c.txt\n\nwww:\n\nwww/c.txt:\n");
}

// The dependency file is placed inside the walked directory www, so the second run's walk meets
// it, yet the labels must still lack out_d.
TEST(depfile, is_never_embedded_and_is_kept_when_unchanged) {
    test::run_in r;
    test::write_file(r.dir / "www" / "a.txt", "x");
    r.go({"--depfile=www/out.d", "-q", "out.cpp", "www"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_EQ(r.cpp.find("out_d"), std::string::npos);
    const fs::path dep = r.dir / "www" / "out.d";
    const std::string first = test::read_file(dep);
    EXPECT_EQ(first, "out.cpp: \\\n www \\\n www/a.txt\n\nwww:\n\nwww/a.txt:\n");
    // The second run is identical, so the unchanged modification time shows an unchanged rule is
    // not rewritten, and a tool comparing times sees nothing new.
    const auto time = fs::last_write_time(dep);
    r.go({"--depfile=www/out.d", "-q", "out.cpp", "www"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_EQ(r.cpp.find("out_d"), std::string::npos);
    EXPECT_EQ(test::read_file(dep), first);
    EXPECT_EQ(fs::last_write_time(dep), time);
}

// One command line that must be refused: exit -1, the given message followed by [FAILED], no
// out.cpp or out.h created, and any earlier out.d kept as it was.
struct refusal {
    std::vector<std::string> args;
    std::string existing; // what out.d holds before the run ("" for none)
    std::string message;
};

class depfile_refusals : public testing::TestWithParam<refusal> {};

TEST_P(depfile_refusals, end_with_minus_one_and_leave_every_file_as_it_was) {
    test::run_in r;
    test::write_file(r.dir / "a.txt", "a");
    // An empty existing means no out.d is created at all. An empty out.d file is covered by the
    // overwrite test below, where it is accepted.
    if (!GetParam().existing.empty()) test::write_file(r.dir / "out.d", GetParam().existing);
    r.go(GetParam().args);
    EXPECT_EQ(r.result.exit_code, -1);
    // With the source on standard output the messages go to standard error.
    EXPECT_EQ(r.result.out + r.result.err, GetParam().message + "\n[FAILED]\n\n");
    EXPECT_FALSE(fs::exists(r.dir / "out.cpp"));
    EXPECT_FALSE(fs::exists(r.dir / "out.h"));
    // Where a file was there before the run, its text must survive unchanged.
    if (!GetParam().existing.empty()) {
        EXPECT_EQ(test::read_file(r.dir / "out.d"), GetParam().existing);
    }
}

// In order, the cases are: text that is not a rule, a well-formed rule for another target, a
// dependency file that is the target or its header (./out.h counts as out.h, though the message
// echoes it as typed), a target on standard output, a dependency file on standard output, and a
// target whose ';' make and ninja cannot read.
INSTANTIATE_TEST_SUITE_P(
    depfile, depfile_refusals,
    testing::Values(
        // A file that is not a dependency file of this target.
        refusal{{"--depfile=out.d", "-q", "out.cpp", "a.txt"},
                "all: build\n",
                "refusing to overwrite [out.d]: not written by vorlen\n"},
        refusal{{"--depfile=out.d", "-q", "out.cpp", "a.txt"},
                "other.cpp: \\\n a.txt\n",
                "refusing to overwrite [out.d]: not written by vorlen\n"},
        refusal{{"--depfile=out.cpp", "-q", "out.cpp", "a.txt"},
                "",
                "the dependency file is the target or its header [out.cpp]\n"},
        refusal{{"--depfile=out.h", "-q", "out.cpp", "a.txt"},
                "",
                "the dependency file is the target or its header [out.h]\n"},
        refusal{{"--depfile=./out.h", "-q", "out.cpp", "a.txt"},
                "",
                "the dependency file is the target or its header [./out.h]\n"},
        refusal{{"--depfile=out.d", "-q", "-", "a.txt"},
                "",
                "a dependency file needs a target file, not standard output [-]\n"},
        refusal{{"--depfile=-", "-q", "out.cpp", "a.txt"},
                "",
                "the dependency file cannot be standard output [-]\n"},
        refusal{{"--depfile=out.d", "-q", "a;b.cpp", "a.txt"},
                "",
                "cannot name the target in a dependency file: make and ninja cannot read "
                "its name [a;b.cpp]\n"}));

TEST(depfile, overwrites_its_own_earlier_file_an_empty_one_and_one_cut_short) {
    // Accepted earlier contents are this target's own rule, an empty file, and out.c, which is the
    // rule's opening out.cpp: cut short. By contrast, all: build and a rule for other.cpp are
    // refused above.
    for (const char* existing : {"out.cpp: \\\n old.txt\n\nold.txt:\n", "", "out.c"}) {
        test::run_in r;
        test::write_file(r.dir / "a.txt", "a");
        test::write_file(r.dir / "out.d", existing);
        r.go({"--depfile=out.d", "-q", "out.cpp", "a.txt"});
        EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
        // Whatever was there, the result is exactly the rule for this run's single source, a.txt.
        EXPECT_EQ(test::read_file(r.dir / "out.d"), "out.cpp: \\\n a.txt\n\na.txt:\n");
    }
}

// Append mode adds to the pair; the dependency file names what this run
// walked, written anew.
TEST(depfile, append_mode_writes_it_anew) {
    test::run_in r;
    test::write_file(r.dir / "a.txt", "a");
    test::write_file(r.dir / "b.txt", "b");
    // Two runs in one directory: the first embeds a.txt, and the second adds b.txt with -a.
    r.go({"--depfile=out.d", "-q", "out.cpp", "a.txt"});
    r.go({"--depfile=out.d", "-q", "-a", "out.cpp", "b.txt"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    // The pair still holds a.txt's data from the first run, yet the rule names only b.txt, since
    // only b.txt was walked this time.
    EXPECT_NE(r.cpp.find("a_txt["), std::string::npos);
    EXPECT_EQ(test::read_file(r.dir / "out.d"), "out.cpp: \\\n b.txt\n\nb.txt:\n");
}

} // namespace
