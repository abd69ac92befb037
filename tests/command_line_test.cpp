// The command line as users type it: switches in their fixed order, too few
// arguments, directory changes, the texts printed and the exit codes.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/usage_text.h"

namespace {

namespace fs = std::filesystem;

using test::banner;
using test::usage;

std::string opening_lines(const std::string& stem) {
    return "<" + stem + ".cpp>  \n<" + stem + ".h>  \n<" + stem + ".1.tmp>\n<" + stem +
           ".2.tmp>\n<" + stem + ".3.tmp>\n<" + stem + ".4.tmp>\n\n";
}

// One argument list that is too short to run, with the exit code expected for it; the printed text
// must be the usage, whatever the list.
struct usage_case {
    std::vector<std::string> args;
    int exit_code;
};

class usage_errors : public testing::TestWithParam<usage_case> {};

// Each case runs in a fresh, empty working directory, so fs::is_empty proves no target, header or
// temporary file was written. The usage goes to standard output alone, which keeps err empty.
TEST_P(usage_errors, print_the_usage_and_write_nothing) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process(GetParam().args);
    EXPECT_EQ(r.exit_code, GetParam().exit_code);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Only the empty list exits 0. A target alone, or a target behind any number of switches, exits 1.
INSTANTIATE_TEST_SUITE_P(command_line, usage_errors,
                         testing::Values(usage_case{{}, 0}, usage_case{{"out.cpp"}, 1},
                                         usage_case{{"-q", "out.cpp"}, 1},
                                         usage_case{{"-q", "-a", "out.cpp"}, 1},
                                         // Every switch recognised asks for one more argument.
                                         usage_case{{"-q", "-a", "-b", "-f", "-h", "out.cpp"}, 1}));

// Here "-d." fills the seventh place, so the run embeds no file at all, yet it still writes
// out.cpp and exits 0 with nothing printed.
TEST(command_line, all_five_switches_with_target_and_source_are_enough) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    // Five switches need seven arguments: the target and one source more.
    test::run_result r = test::run_in_process({"-q", "-a", "-b", "-f", "-h", "out.cpp", "-d."});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::exists(dir / "out.cpp"));
}

TEST(command_line, a_clean_run_prints_banner_files_and_finished) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process({"out.cpp", "-d", "."});
    EXPECT_EQ(r.exit_code, 0);
    // The single "cd [.]" line comes from "-d" and "." given as two arguments.
    EXPECT_EQ(r.out, banner + opening_lines("out") + "cd [.]\n" + "\n[finished]" + "\n");
    EXPECT_EQ(r.err, "");
}

TEST(command_line, quiet_prints_nothing_and_quiet_may_be_spelt_out) {
    // Each spelling gets its own directory, so the out.cpp found cannot be left over from the
    // previous pass.
    for (const char* q : {"-q", "-quiet"}) {
        test::temp_dir dir;
        test::scoped_cwd cwd(dir.path());
        test::run_result r = test::run_in_process({q, "out.cpp", "-d", "."});
        EXPECT_EQ(r.exit_code, 0) << q;
        EXPECT_EQ(r.out, "") << q;
        EXPECT_TRUE(fs::exists(dir / "out.cpp")) << q;
    }
}

TEST(command_line, a_switch_out_of_order_is_taken_as_the_target) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::write_file(dir / "out.cpp", "source");
    // -a is only recognised before -f, so here it names the output file
    // and out.cpp is a source to embed.
    test::run_result r = test::run_in_process({"-f", "-a", "out.cpp"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The target takes the name "-a" and its header "-ah". The record for the six-byte "source" is
    // named out_cpp, and its bytes fit in one uint64_t.
    EXPECT_NE(test::read_file(dir / "-a").find("const uint64_t out_cpp[1] ="), std::string::npos);
    EXPECT_NE(test::read_file(dir / "-ah").find("extern const ko_resource out_cpp;"),
              std::string::npos);
    // The file named out.cpp was only read as a source, never overwritten.
    EXPECT_EQ(test::read_file(dir / "out.cpp"), "source");
}

TEST(command_line, directory_change_in_both_forms_and_restored_at_the_end) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"out.cpp", "-dsub"}, {"out.cpp", "-d", "sub"}}) {
        test::temp_dir dir;
        fs::create_directory(dir / "sub");
        test::scoped_cwd cwd(dir.path());
        fs::path before = fs::current_path();
        test::run_result r = test::run_in_process(args);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("cd [sub]\n"), std::string::npos) << r.out;
        // The test process's own working directory is the same after the run, which shows the tool
        // changed back before returning.
        EXPECT_EQ(fs::current_path(), before);
        // The target is written where the run started.
        EXPECT_TRUE(fs::exists(dir / "out.cpp"));
        EXPECT_FALSE(fs::exists(dir / "sub" / "out.cpp"));
    }
}

TEST(command_line, a_trailing_d_without_directory_ends_the_arguments) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    // Nothing follows "-d", so no cd line is printed, and the run finishes with exit 0 and no
    // failure.
    test::run_result r = test::run_in_process({"out.cpp", "-d"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, banner + opening_lines("out") + "\n[finished]\n");
}

// An empty directory (an unset variable in the script that calls the
// tool) is a failed change: the sources after it are not embedded, and
// the run says so.
TEST(command_line, an_empty_directory_after_d_is_a_failed_change) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::write_file(dir / "a.txt", "a");
    test::run_result r = test::run_in_process({"out.cpp", "-d", "", "a.txt"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, banner + opening_lines("out") + "failed to change directory to []\n" +
                         "\n[FAILED]\n" + "\n");
    // The missing "a_txt" in out.cpp shows the source after the failed change was left out.
    EXPECT_EQ(test::read_file(dir / "out.cpp").find("a_txt"), std::string::npos);
}

TEST(command_line, a_failed_directory_change_stops_reading_and_fails_the_run) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    fs::create_directory(dir / "later");
    // After the failure, the later "-d later" is not tried either: the output names only
    // "missing".
    test::run_result r = test::run_in_process({"out.cpp", "-d", "missing", "-d", "later"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, banner + opening_lines("out") + "failed to change directory to [missing]\n" +
                         "\n[FAILED]\n" + "\n");
    // The output is still complete.
    EXPECT_NE(test::read_file(dir / "out.cpp").find("void sort_all()"), std::string::npos);
    // The working directory is back where the run started, even though the run failed.
    EXPECT_EQ(fs::current_path(), dir.path());
}

TEST(command_line, a_failure_is_reported_even_when_quiet) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    // Quiet drops the banner and the target lines but keeps the failure line and "[FAILED]".
    test::run_result r = test::run_in_process({"-q", "out.cpp", "-dmissing"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "failed to change directory to [missing]\n\n[FAILED]\n\n");
}

TEST(command_line, a_target_that_cannot_be_opened_ends_with_minus_one) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process({"no/such/dir/out.cpp", "-d."});
    EXPECT_EQ(r.exit_code, -1);
    // A target whose directory does not exist gives exit -1 and a system error line before the
    // failure message. No "cd [" line appears, because the run ends before any directory argument
    // is used.
    EXPECT_NE(r.out.find("open(no/such/dir/out.cpp)\n   ^ERROR: 3, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cannot open DST.cpp [no/such/dir/out.cpp]\n\n[FAILED]\n\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("cd ["), std::string::npos);
}

} // namespace

namespace {

// Counts calls of the replaced console key read; each run resets it first, so each run must read
// exactly one key.
int keys_read = 0;

TEST(command_line, with_a_debugger_attached_the_end_waits_for_a_key) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::scoped_api api;
    keys_read = 0;
    api->is_debugger_present = [] { return true; };
    // Returning a newline stands for ENTER, which ends the wait at once.
    api->read_console_char = [] {
        ++keys_read;
        return int{'\n'};
    };
    test::run_result r = test::run_in_process({"out.cpp", "-d."});
    EXPECT_EQ(r.exit_code, 0);
    const std::string tail = "cd [.]\n\n[finished] press ENTER...";
    ASSERT_GE(r.out.size(), tail.size());
    // On success, " press ENTER..." follows "[finished]" in place of its closing newline.
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(keys_read, 1);

    keys_read = 0;
    r = test::run_in_process({"out.cpp", "-dmissing"});
    EXPECT_EQ(r.exit_code, 2);
    // "\n[FAILED]\n" is ten characters, so the failure output ends without the prompt text.
    EXPECT_EQ(r.out.substr(r.out.size() - 10), "\n[FAILED]\n");
    EXPECT_EQ(keys_read, 1);
}

// Calls native_api directly, bypassing any replaced table, so the real check runs; it must report
// false because the test process is not traced.
TEST(command_line, the_debugger_check_reads_the_tracer_of_this_process) {
    // Under a debugger this test itself would be traced; it runs untraced.
    EXPECT_FALSE(sys::native_api().is_debugger_present());
}

} // namespace
