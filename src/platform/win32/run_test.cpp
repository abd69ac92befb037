// Whole runs on Windows: what this system does differently from POSIX
// (names, error texts, files listed while open) and the tool as a process
// with its wide argument vector, its exit code and its redirected console.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// Paths with letters beyond ASCII are written as wide text: a narrow path
// is taken in the ANSI code page here, not as UTF-8.
const wchar_t cafe_css[] = L"caf\u00e9.css";
const wchar_t sun[] = L"\u65e5"; // 日, beyond Latin-1

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

using test::run_in;

TEST(windows_run, staging_files_listed_beside_the_target_are_not_embedded) {
    run_in r;
    test::write_file(r.dir / "a.txt", "a");
    r.go({"-q", "out.cpp", "*"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_EQ(count(r.cpp, "const ko_resource a_txt ="), 1u) << r.cpp;
    EXPECT_EQ(count(r.cpp, "const ko_resource "), 1u + 1u) << r.cpp; // a_txt and all[]
    EXPECT_EQ(r.cpp.find(".tmp"), std::string::npos) << r.cpp;
    EXPECT_FALSE(fs::exists(r.dir / "out.1.tmp"));
}

TEST(windows_run, a_target_in_a_missing_directory_prints_the_systems_text) {
    run_in r;
    r.go({"no/such/dir/out.cpp", "x"});
    EXPECT_EQ(r.result.exit_code, -1);
    const std::string& out = r.result.out;
    std::size_t caption = out.find("open(no/such/dir/out.cpp)\n   ^ERROR: 3, ");
    ASSERT_NE(caption, std::string::npos) << out;
    // The system's text, with its own line break, then the caller's line.
    std::size_t own =
        out.find("\r\ncannot open DST.cpp [no/such/dir/out.cpp]\n\n[FAILED]\n\n", caption);
    EXPECT_NE(own, std::string::npos) << out;
    EXPECT_GT(own, caption + 40) << "no text between the code and the line break";
}

TEST(windows_run, a_header_that_is_a_directory_fails_the_run_and_leaves_no_staging) {
    run_in r;
    fs::create_directory(r.dir / "out.h");
    r.go({"out.cpp", "-d."});
    EXPECT_EQ(r.result.exit_code, -1);
    EXPECT_NE(r.result.out.find("out.h"), std::string::npos) << r.result.out;
    const std::string end = "\n[FAILED]\n\n";
    ASSERT_GE(r.result.out.size(), end.size());
    EXPECT_EQ(r.result.out.substr(r.result.out.size() - end.size()), end) << r.result.out;
    EXPECT_TRUE(fs::is_directory(r.dir / "out.h"));
    for (const auto& e : fs::directory_iterator(r.dir.path()))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST(windows_run, latin1_names_are_escaped_in_their_literals) {
    run_in r;
    test::write_file(r.dir.path() / cafe_css, "c");
    r.go({"-q", "out.cpp", "caf\xC3\xA9.css"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_NE(r.cpp.find("\tnamespace ko_res_path { static const char caf__css[] = "
                         "\"/caf\\351.css\"; }\n"),
              std::string::npos)
        << r.cpp;
    EXPECT_NE(r.cpp.find("\tconst ko_resource caf__css =\n\t{\n\t\tL\"caf\\351.css\",\n"),
              std::string::npos)
        << r.cpp;
}

TEST(windows_run, names_beyond_latin1_are_left_out_with_their_messages) {
    run_in r;
    test::write_file(r.dir.path() / (std::wstring(sun) + L".txt"), "x");
    test::write_file(r.dir / "ok.txt", "x");
    test::write_file(r.dir.path() / L"w" / sun / L"x.txt", "x");
    test::write_file(r.dir / "w/y.txt", "y");
    r.go({"out.cpp", "\xE6\x97\xA5.txt", "ok.txt", "w"});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_NE(r.result.out.find("failed to prepare flat_name to filter allowed names and "
                                "extensions [\xE6\x97\xA5.txt]\n"),
              std::string::npos)
        << r.result.out;
    EXPECT_NE(r.result.out.find("failed to prepare name of nested namespace [\xE6\x97\xA5]\n"),
              std::string::npos)
        << r.result.out;
    EXPECT_NE(r.cpp.find("const ko_resource ok_txt ="), std::string::npos);
    EXPECT_NE(r.cpp.find("&::ko_res::w::w_y_txt,"), std::string::npos) << r.cpp;
}

TEST(windows_run, an_argument_in_other_letters_takes_the_stored_name) {
    run_in r;
    test::write_file(r.dir / "www/index.html", "<p>");
    r.go({"-q", "out.cpp", "WWW"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_NE(r.cpp.find("namespace www\n"), std::string::npos) << r.cpp;
    EXPECT_NE(r.cpp.find("static const char www_index_html[] = \"/www/index.html\";"),
              std::string::npos)
        << r.cpp;
}

// The tool as its own process.

TEST(windows_exe, wide_arguments_reach_the_run_and_redirected_text_is_utf8) {
    test::temp_dir dir;
    test::write_file(dir.path() / cafe_css, "c");
    test::run_result r = test::run_exe({"out.cpp", "caf\xC3\xA9.css"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n[caf\xC3\xA9.css]\n caf\xC3\xA9.css\n"), std::string::npos) << r.out;
    EXPECT_NE(test::read_file(dir / "out.cpp").find("L\"caf\\351.css\""), std::string::npos);
    // Nothing from the arena: the block came without a failure.
    EXPECT_EQ(r.err, "");
}

TEST(windows_exe, minus_one_is_the_exit_code_when_the_output_cannot_start) {
    test::temp_dir dir;
    test::run_result r = test::run_exe({"-q", "missing/out.cpp", "x"}, dir.path());
    EXPECT_EQ(r.exit_code, -1) << r.out;
    EXPECT_NE(r.out.find("cannot open DST.cpp [missing/out.cpp]\n"), std::string::npos) << r.out;
}

TEST(windows_exe, usage_without_arguments_and_exit_1_with_a_target_alone) {
    test::temp_dir dir;
    test::run_result none = test::run_exe({}, dir.path());
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_EQ(none.out.rfind(":: resource builder for tavrix  2022-05-31\n\n::usage::\n", 0), 0u)
        << none.out;
    EXPECT_EQ(test::run_exe({"out.cpp"}, dir.path()).exit_code, 1);
}

// Runs ended by TerminateProcess at moments spread over a whole run's
// length, each over the version of the sources that is not on disk: each
// leaves
// the pair it found or its own, and no other file. (A run ended between
// the header's rename and the source's leaves the new header with the old
// source and may leave the source's new file; the next run mends the pair.)
TEST(windows_exe, a_terminated_run_leaves_the_pair_it_found_or_its_own_and_no_file) {
    test::temp_dir dir;
    test::write_file(dir / "a/www/big.bin", test::random_bytes(24u << 20, 1));
    test::write_file(dir / "b/www/big.bin", test::random_bytes(24u << 20, 2));
    test::write_file(dir / "b/www/extra.txt", "one more file in b");
    test::set_all_mtimes(dir.path(), 1672531199);
    fs::create_directory(dir / "out");
    const std::vector<std::string> args[2] = {{"-q", "out/site.cpp", "-d", "a", "www"},
                                              {"-q", "out/site.cpp", "-d", "b", "www"}};
    auto pair_in = [&] {
        return test::read_file(dir / "out/site.cpp") + "|" + test::read_file(dir / "out/site.h");
    };
    std::string made[2], made_h[2];
    double seconds = 0;
    for (int v = 0; v < 2; ++v) {
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(test::run_exe(args[v], dir.path()).exit_code, 0);
        seconds = std::max(
            seconds,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        made[v] = pair_in();
        made_h[v] = test::read_file(dir / "out/site.h");
    }
    ASSERT_NE(made_h[0], made_h[1]);
    const int moments = 16;
    int ended = 0, between = 0;
    std::string before = made[1];
    for (int i = 0; i < moments; ++i) {
        // Always the version that is not on disk: every run changes the pair.
        const int v = before == made[0] ? 1 : 0;
        const double after = seconds * 1.1 * (i + 0.5) / moments;
        SCOPED_TRACE("ended after " + std::to_string(after) + " s");
        test::run_result r = test::run_exe(args[v], dir.path(), after);
        bool in_window = false;
        for (const std::string& name : test::names_in(dir / "out"))
            if (name != "site.cpp" && name != "site.h") {
                EXPECT_EQ(name.rfind("site.cpp.", 0), 0u) << "left behind: " << name;
                fs::remove(dir / "out" / name);
                in_window = true;
            }
        const std::string now = pair_in();
        if (r.exit_code != -1000) {
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_TRUE(now == made[v]);
        } else {
            ++ended;
            const std::string old_cpp = before.substr(0, before.rfind('|'));
            const bool split = now != before && now != made[v] && now == old_cpp + "|" + made_h[v];
            EXPECT_TRUE(now == before || now == made[v] || split) << "a pair from no single run";
            if (split || in_window) {
                ++between;
                EXPECT_EQ(test::run_exe(args[v], dir.path()).exit_code, 0);
                EXPECT_TRUE(pair_in() == made[v]);
            }
        }
        before = pair_in();
    }
    std::printf("[ terminate ] run %.3f s, %d moments: ended %d, between the renames %d\n", seconds,
                moments, ended, between);
    EXPECT_GT(ended, 0);
    EXPECT_LE(between * 4, moments);
}

} // namespace
