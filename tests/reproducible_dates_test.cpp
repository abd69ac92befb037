// --clamp-mtime, the reproducible-builds convention: file dates later than
// the limit are written as the limit, so clones of one tree whose file times
// differ give the same pair.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// 2024-05-06 07:08:09 UTC, and times before and after it.
constexpr long long may_2024 = 1'714'979'289;
constexpr long long jan_2001 = 978'307'200;     // Mon, 01 Jan 2001 00:00:00 GMT
constexpr long long jun_2030 = 1'906'502'400;   // Sat, 01 Jun 2030 00:00:00 GMT
constexpr long long march_2025 = 1'741'000'000; // a checkout some time after May 2024

void make_tree(const fs::path& root) {
    test::write_file(root / "www" / "index.html", "<p>hi</p>\n");
    test::write_file(root / "www" / "css" / "site.css", "p{}\n");
    test::write_file(root / "favicon.ico", "ico");
}

struct run_here {
    test::run_result result;
    std::string cpp, h;
};

run_here run_in(const fs::path& dir, std::vector<std::string> args) {
    test::scoped_cwd cwd(dir);
    run_here r{test::run_in_process(args), "", ""};
    r.cpp = test::read_file(dir / "out.cpp");
    r.h = test::read_file(dir / "out.h");
    return r;
}

TEST(reproducible_dates, two_clones_with_other_file_times_give_the_same_pair) {
    test::temp_dir a, b;
    make_tree(a.path());
    make_tree(b.path());
    test::set_all_mtimes(a.path(), march_2025);
    test::set_all_mtimes(b.path(), jun_2030);
    const std::vector<std::string> args = {"-q", "out.cpp", "www", "favicon.ico"};

    // Unclamped, the dates tell the clones apart.
    EXPECT_NE(run_in(a.path(), args).cpp, run_in(b.path(), args).cpp);

    std::vector<std::string> clamped = args;
    clamped.insert(clamped.begin(), "--clamp-mtime=" + std::to_string(may_2024));
    run_here ra = run_in(a.path(), clamped), rb = run_in(b.path(), clamped);
    EXPECT_EQ(ra.result.exit_code, 0) << ra.result.out;
    EXPECT_EQ(rb.result.exit_code, 0) << rb.result.out;
    EXPECT_EQ(ra.cpp, rb.cpp);
    EXPECT_EQ(ra.h, rb.h);
    EXPECT_NE(ra.cpp.find("\t\t\t\t\"Mon, 06 May 2024 07:08:09 GMT\",\n"
                          "\t\t\t\t\"mon, 06 may 2024 07:08:09 gmt\",\n"),
              std::string::npos)
        << ra.cpp;
    EXPECT_EQ(ra.cpp.find("2025"), std::string::npos);
}

// A clone made later, in a deeper directory, its files written in the
// other order and at other times (some before the limit, as in both
// clones, the rest after it): the same pair and, in every object format,
// the same data object.
TEST(reproducible_dates, a_clone_made_later_gives_the_same_pair_and_data_object) {
    test::temp_dir a, b;
    const fs::path b_root = b / "later" / "clone";
    make_tree(a.path());
    test::set_all_mtimes(a.path(), march_2025);
    test::write_file(b_root / "favicon.ico", "ico");
    test::write_file(b_root / "www" / "css" / "site.css", "p{}\n");
    test::write_file(b_root / "www" / "index.html", "<p>hi</p>\n");
    test::set_all_mtimes(b_root, jun_2030);
    for (const fs::path& root : {a.path(), b_root})
        test::set_mtime(root / "www" / "css" / "site.css", jan_2001);

    for (const char* format : {"elf64-x86-64", "elf64-aarch64", "coff-x86-64", "coff-i386"}) {
        SCOPED_TRACE(format);
        const std::vector<std::string> args = {"--clamp-mtime=" + std::to_string(may_2024),
                                               std::string("--data-object=") + format,
                                               "-q",
                                               "out.cpp",
                                               "www",
                                               "favicon.ico"};
        run_here ra = run_in(a.path(), args), rb = run_in(b_root, args);
        EXPECT_EQ(ra.result.exit_code, 0) << ra.result.out;
        EXPECT_EQ(rb.result.exit_code, 0) << rb.result.out;
        EXPECT_EQ(ra.cpp, rb.cpp);
        EXPECT_EQ(ra.h, rb.h);
        const char* object = format[0] == 'e' ? "out.o" : "out.obj";
        const std::string object_a = test::read_file(a / object);
        EXPECT_FALSE(object_a.empty());
        EXPECT_EQ(object_a, test::read_file(b_root / object));
        EXPECT_NE(ra.cpp.find("\"Mon, 01 Jan 2001 00:00:00 GMT\""), std::string::npos);
        EXPECT_NE(ra.cpp.find("\"Mon, 06 May 2024 07:08:09 GMT\""), std::string::npos);
    }
}

TEST(reproducible_dates, dates_not_later_than_the_limit_stay) {
    test::temp_dir dir;
    test::write_file(dir / "old.txt", "old");
    test::write_file(dir / "new.txt", "new");
    test::write_file(dir / "same.txt", "same");
    test::set_mtime(dir / "old.txt", jan_2001);
    test::set_mtime(dir / "new.txt", jun_2030);
    test::set_mtime(dir / "same.txt", may_2024);
    run_here r = run_in(dir.path(), {"--clamp-mtime=" + std::to_string(may_2024), "-q", "out.cpp",
                                     "old.txt", "new.txt", "same.txt"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    // The record of each file ends with its two date texts.
    auto dates_of = [&](const std::string& label) {
        std::size_t at = r.cpp.find("const ko_resource " + label + " =");
        std::size_t date = r.cpp.find("\t\t\"", r.cpp.find("+ 0,\n", at));
        return at == std::string::npos || date == std::string::npos ? std::string()
                                                                    : r.cpp.substr(date + 3, 29);
    };
    EXPECT_EQ(dates_of("old_txt"), "Mon, 01 Jan 2001 00:00:00 GMT");
    EXPECT_EQ(dates_of("new_txt"), "Mon, 06 May 2024 07:08:09 GMT");
    EXPECT_EQ(dates_of("same_txt"), "Mon, 06 May 2024 07:08:09 GMT");
}

TEST(reproducible_dates, zero_and_the_last_second_a_file_time_holds) {
    test::temp_dir dir;
    test::write_file(dir / "a.txt", "a");
    test::set_mtime(dir / "a.txt", jun_2030);
    run_here r = run_in(dir.path(), {"--clamp-mtime=0", "-q", "out.cpp", "a.txt"});
    EXPECT_EQ(r.result.exit_code, 0);
    EXPECT_NE(r.cpp.find("\t\t\"Thu, 01 Jan 1970 00:00:00 GMT\",\n"), std::string::npos) << r.cpp;
    // A limit past every date leaves the date as it was.
    r = run_in(dir.path(), {"--clamp-mtime=910692730085", "-q", "out.cpp", "a.txt"});
    EXPECT_EQ(r.result.exit_code, 0);
    EXPECT_NE(r.cpp.find("\t\t\"Sat, 01 Jun 2030 00:00:00 GMT\",\n"), std::string::npos) << r.cpp;
}

} // namespace
