// The long options as users type them: --help and --version, "--" before a
// target that begins with "--", and every way of getting one wrong, each a
// usage error with a one-line message, the usage text and exit code 1.
#include <gtest/gtest.h>

#include "codegen/codec_list.h"
#include "support/harness.h"
#include "support/usage_text.h"

namespace {

namespace fs = std::filesystem;

// Each argument list runs in its own empty directory made current, so the emptiness check after
// the run shows that --help wrote no target, header or staging file, whatever target, source or
// switch followed it.
TEST(long_options, help_prints_the_usage_and_ends_with_zero_whatever_follows) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--help"}, {"--help", "out.cpp", "www"}, {"--help", "-q"}}) {
        test::temp_dir dir;
        test::scoped_cwd cwd(dir.path());
        test::run_result r = test::run_in_process(args);
        // Streaming args.size() labels a failure with the list it came from, since the three lists
        // have different lengths: 1, 3 and 2.
        EXPECT_EQ(r.exit_code, 0) << args.size();
        EXPECT_EQ(r.out, test::usage);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

// The expected codec text comes from codegen::describe_built_codecs at test time, so the
// comparison follows whatever codecs the build holds, while the four object formats are checked by
// their exact names and order.
TEST(long_options, version_names_the_version_the_codecs_and_the_object_formats) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    char codecs[256];
    // ASSERT stops the test when the description yields zero or less, so the 256-byte buffer is
    // never read unfilled.
    ASSERT_GT(codegen::describe_built_codecs(codecs, sizeof codecs), 0);
    test::run_result r = test::run_in_process({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::string("vorlen ") + VORLEN_VERSION + "\ncodecs: " + codecs +
                         "; object formats: elf64-x86-64, elf64-aarch64, coff-x86-64, coff-i386\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Only the first of the two long options is acted on; the other is neither run nor reported as an
// error.
TEST(long_options, the_first_of_help_and_version_wins) {
    test::run_result r = test::run_in_process({"--version", "--help"});
    EXPECT_EQ(r.exit_code, 0);
    // rfind with start position 0 can only match at index 0, so a result of 0 means the output
    // begins with "vorlen ".
    EXPECT_EQ(r.out.rfind("vorlen ", 0), 0u) << r.out;
    r = test::run_in_process({"--help", "--version"});
    EXPECT_EQ(r.out, test::usage);
}

// One row of the parameterised test: the arguments, and the one-line message expected ahead of the
// usage text.
struct usage_error_case {
    std::vector<std::string> args;
    std::string message;
};

// Every --clamp-mtime value that is present but rejected gets this same message, with the value
// echoed in brackets; for example, clamp_error("-1") ends in "[-1]\n".
std::string clamp_error(const std::string& value) {
    return "--clamp-mtime takes whole seconds since 1970, from 0 to 910692730085 [" + value + "]\n";
}

class long_option_errors : public testing::TestWithParam<usage_error_case> {};

// a.txt gives the arguments a real source, so the refusal comes from the option and not from a
// missing file. Listing only a.txt afterwards shows that a refused run created no target, header
// or staging file. The message and the usage both go to standard output, and the exit code is 1.
TEST_P(long_option_errors, print_one_line_then_the_usage_and_write_nothing) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::write_file(dir / "a.txt", "a");
    test::run_result r = test::run_in_process(GetParam().args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, GetParam().message + test::usage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"a.txt"});
}

// Rows such as {"--HELP"}, which have no target or source, still get the option's own message and
// not the bare usage, so an option is judged before the arguments are counted. Each message ends
// with the offending argument or value in brackets.
INSTANTIATE_TEST_SUITE_P(
    long_options, long_option_errors,
    testing::Values(
        usage_error_case{{"--frobnicate", "out.cpp", "a.txt"}, "unknown option [--frobnicate]\n"},
        // Names are whole and exact: no prefixes, no other case, no third
        // dash.
        usage_error_case{{"--hel", "out.cpp", "a.txt"}, "unknown option [--hel]\n"},
        usage_error_case{{"--helpme", "out.cpp", "a.txt"}, "unknown option [--helpme]\n"},
        usage_error_case{{"--HELP"}, "unknown option [--HELP]\n"},
        usage_error_case{{"---help"}, "unknown option [---help]\n"},
        usage_error_case{{"--frob=1", "out.cpp", "a.txt"}, "unknown option [--frob=1]\n"},
        // Without "--", a target that begins with "--" is read as an
        // option.
        usage_error_case{{"--x.cpp", "a.txt"}, "unknown option [--x.cpp]\n"},
        usage_error_case{{"--help=yes"}, "option takes no value [--help=yes]\n"},
        usage_error_case{{"--clamp-mtime", "out.cpp", "a.txt"},
                         "option needs a value [--clamp-mtime]\n"},
        usage_error_case{{"--clamp-mtime=", "out.cpp", "a.txt"},
                         "option needs a value [--clamp-mtime=]\n"},
        usage_error_case{{"--clamp-mtime=abc", "out.cpp", "a.txt"}, clamp_error("abc")},
        usage_error_case{{"--clamp-mtime=-1", "out.cpp", "a.txt"}, clamp_error("-1")},
        usage_error_case{{"--clamp-mtime=+5", "out.cpp", "a.txt"}, clamp_error("+5")},
        usage_error_case{{"--clamp-mtime= 5", "out.cpp", "a.txt"}, clamp_error(" 5")},
        usage_error_case{{"--clamp-mtime=1.5", "out.cpp", "a.txt"}, clamp_error("1.5")},
        // One second past 14 September 30828, and far past it.
        usage_error_case{{"--clamp-mtime=910692730086", "out.cpp", "a.txt"},
                         clamp_error("910692730086")},
        usage_error_case{{"--clamp-mtime=99999999999999999999999", "out.cpp", "a.txt"},
                         clamp_error("99999999999999999999999")},
        usage_error_case{{"--version="}, "option takes no value [--version=]\n"},
        // After a switch, in the target's place, or among the sources.
        usage_error_case{{"-q", "--help", "a.txt"},
                         "long options come before the switches and the target [--help]\n"},
        usage_error_case{{"out.cpp", "--help", "a.txt"},
                         "long options come before the switches and the target [--help]\n"},
        usage_error_case{{"-q", "out.cpp", "a.txt", "--version"},
                         "long options come before the switches and the target [--version]\n"},
        usage_error_case{{"out.cpp", "-d", ".", "a.txt", "--help=x"},
                         "long options come before the switches and the target [--help=x]\n"},
        // The object formats by their exact names, and none appended to.
        usage_error_case{{"--data-object=elf32-i386", "out.cpp", "a.txt"},
                         "unsupported data object format [elf32-i386]; the formats: elf64-x86-64, "
                         "elf64-aarch64, coff-x86-64, coff-i386\n"},
        usage_error_case{{"--data-object=ELF64-X86-64", "out.cpp", "a.txt"},
                         "unsupported data object format [ELF64-X86-64]; the formats: "
                         "elf64-x86-64, elf64-aarch64, coff-x86-64, coff-i386\n"},
        usage_error_case{{"--data-object", "out.cpp", "a.txt"},
                         "option needs a value [--data-object]\n"},
        usage_error_case{{"--data-object=", "out.cpp", "a.txt"},
                         "option needs a value [--data-object=]\n"},
        usage_error_case{{"--data-object=coff-i386", "-q", "-a", "out.cpp", "a.txt"},
                         "-a cannot append to a data object [--data-object=coff-i386]\n"},
        usage_error_case{{"-q", "--data-object=coff-i386", "out.cpp", "a.txt"},
                         "long options come before the switches and the target "
                         "[--data-object=coff-i386]\n"},
        // The codec list and the levels, each refused before anything is
        // written.
        usage_error_case{{"--precompress=zstd", "out.cpp", "a.txt"},
                         "unknown codec, the codecs are gzip and br [zstd]\n"},
        usage_error_case{{"--precompress=gzip,", "out.cpp", "a.txt"},
                         "empty name in the codec list [gzip,]\n"},
        usage_error_case{{"--precompress", "out.cpp", "a.txt"},
                         "option needs a value [--precompress]\n"},
        usage_error_case{{"--gzip-level=0", "out.cpp", "a.txt"},
                         "--gzip-level takes a whole number from 1 to 9 [0]\n"},
        usage_error_case{{"--gzip-level=10", "out.cpp", "a.txt"},
                         "--gzip-level takes a whole number from 1 to 9 [10]\n"},
        usage_error_case{{"--gzip-level=-1", "out.cpp", "a.txt"},
                         "--gzip-level takes a whole number from 1 to 9 [-1]\n"},
        usage_error_case{{"--brotli-quality=12", "out.cpp", "a.txt"},
                         "--brotli-quality takes a whole number from 0 to 11 [12]\n"},
        usage_error_case{{"--brotli-quality=99999999999999999999", "out.cpp", "a.txt"},
                         "--brotli-quality takes a whole number from 0 to 11 "
                         "[99999999999999999999]\n"},
        usage_error_case{{"--brotli-window=9", "out.cpp", "a.txt"},
                         "--brotli-window takes a whole number from 10 to 24 [9]\n"},
        usage_error_case{{"--brotli-window=2x", "out.cpp", "a.txt"},
                         "--brotli-window takes a whole number from 10 to 24 [2x]\n"}));

// Unlike the option errors, these lists print the usage with no one-line message before it, yet
// still exit with 1. None of them leaves both a target and a source.
TEST(long_options, a_double_dash_alone_or_long_options_alone_are_too_few_arguments) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--"}, {"--", "out.cpp"}, {"-q", "--"}}) {
        test::temp_dir dir;
        test::scoped_cwd cwd(dir.path());
        test::run_result r = test::run_in_process(args);
        EXPECT_EQ(r.exit_code, 1) << args.size();
        EXPECT_EQ(r.out, test::usage);
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

// After "--", "-q" is still taken as a switch and the output stays empty, while "--x.cpp" becomes
// the target and "--help" a source, although both begin with two dashes.
TEST(long_options, a_double_dash_lets_a_target_and_sources_begin_with_two_dashes) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    // The source named "--help" exists in the directory, holding one byte.
    test::write_file(dir / "--help", "h");
    test::run_result r = test::run_in_process({"--", "-q", "--x.cpp", "--help"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    // The embedded identifier "__help" shows each dash of the source's name turned into an
    // underscore.
    EXPECT_NE(test::read_file(dir / "--x.cpp").find("const uint64_t __help[1] ="),
              std::string::npos);
    // The header name comes from the target as for any other: "--x.cpp" gives "--x.h".
    EXPECT_NE(test::read_file(dir / "--x.h").find("extern const ko_resource __help;"),
              std::string::npos);
}

// The directory of a -d is no option, whatever it is called: the run goes
// on and fails to change to it.
TEST(long_options, the_directory_of_a_d_may_look_like_one) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    // After -d, "--help" is taken as the directory name, so the run goes on past argument parsing.
    test::run_result r = test::run_in_process({"-q", "out.cpp", "-d", "--help", "x"});
    // Exit code 2 marks a run that began and then failed, apart from a usage error (1).
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "failed to change directory to [--help]\n\n[FAILED]\n\n");
}

} // namespace
