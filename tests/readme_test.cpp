// The README shows what users get: its first program is the real
// examples/hello, file for file; the generated pair and the listing it shows
// are what the tool writes for that program's tree; and the program, built
// with the real compilers against that pair, prints what the README shows.
//
// The README marks the blocks it holds to this with a second word after
// the language of the fence: "examples/hello/<file>" for a file of the
// program, "site.cpp", "site.h" and "listing" for what `vorlen site.cpp www`
// writes and prints in examples/hello, and "hello" for the program's runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/consumer.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_dir = VORLEN_SOURCE_DIR;
const fs::path hello_dir = source_dir / "examples/hello";

// The modification time the README's sample shows: Sat, 12 Dec 2026
// 12:38:15 GMT.
constexpr long long sample_time = 1797079095;

struct fenced_block {
    std::string key;  // the info string's second word; empty when none
    std::string text; // the lines between the fences, each with its line feed
    int line;         // of the opening fence, for messages
};

// The fenced code blocks of a Markdown text. A block indented inside a list
// item loses that indentation.
std::vector<fenced_block> fenced_blocks(const std::string& markdown) {
    std::vector<fenced_block> blocks;
    std::istringstream in(markdown);
    std::string line;
    fenced_block* open = nullptr;
    std::size_t indent = 0;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::size_t start = line.find_first_not_of(' ');
        bool fence = start != std::string::npos && line.compare(start, 3, "```") == 0;
        if (open) {
            if (fence && line.find_first_not_of('`', start) == std::string::npos) {
                open = nullptr;
                continue;
            }
            std::size_t lead = line.find_first_not_of(' ');
            if (lead == std::string::npos) lead = line.size();
            open->text += line.substr(std::min(indent, lead)) + "\n";
        } else if (fence) {
            std::size_t after = line.find_first_not_of('`', start);
            std::istringstream info(after == std::string::npos ? "" : line.substr(after));
            std::string language, key;
            info >> language >> key;
            blocks.push_back({key, "", number});
            open = &blocks.back();
            indent = start;
        }
    }
    return blocks;
}

const std::vector<fenced_block>& readme_blocks() {
    static const std::vector<fenced_block> blocks =
        fenced_blocks(test::read_file(source_dir / "README.md"));
    return blocks;
}

// The one block of the README marked with key; fails the test when there is
// none or more than one.
const fenced_block* block_marked(const std::string& key) {
    const fenced_block* found = nullptr;
    for (const fenced_block& b : readme_blocks()) {
        if (b.key != key) continue;
        if (found) {
            ADD_FAILURE() << "README.md marks two blocks \"" << key << "\" (lines " << found->line
                          << " and " << b.line << ")";
            return nullptr;
        }
        found = &b;
    }
    if (!found) ADD_FAILURE() << "README.md has no block marked \"" << key << "\"";
    return found;
}

// Runs the tool as the README does, in a copy of the first program's tree
// with the sample's file times; its result, with site.cpp and site.h in dir.
test::run_result run_on_sample(const fs::path& dir) {
    fs::copy(hello_dir / "www", dir / "www", fs::copy_options::recursive);
    test::set_all_mtimes(dir / "www", sample_time);
    return test::run_exe({"site.cpp", "www"}, dir);
}

TEST(readme, shows_every_file_of_the_first_program_as_it_is) {
    std::vector<std::string> files, shown;
    for (const fs::directory_entry& e : fs::directory_iterator(hello_dir))
        if (e.is_regular_file()) files.push_back("examples/hello/" + e.path().filename().string());
    for (const fenced_block& b : readme_blocks())
        if (b.key.rfind("examples/", 0) == 0) shown.push_back(b.key);
    std::sort(files.begin(), files.end());
    std::sort(shown.begin(), shown.end());
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(shown, files) << "the README's blocks of the first program and its files";
    for (const std::string& file : files) {
        if (const fenced_block* b = block_marked(file)) {
            EXPECT_EQ(b->text, test::read_file(source_dir / file))
                << "README.md, line " << b->line << ", against " << file;
        }
    }
}

TEST(readme, sample_pair_and_listing_are_what_the_tool_writes) {
    test::temp_dir dir;
    test::run_result r = run_on_sample(dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* file : {"site.cpp", "site.h"}) {
        if (const fenced_block* b = block_marked(file)) {
            EXPECT_EQ(b->text, test::read_file(dir / file)) << "README.md, line " << b->line;
        }
    }
    if (const fenced_block* b = block_marked("listing")) {
        EXPECT_EQ(b->text, r.out) << "README.md, line " << b->line;
    }
}

TEST(readme, first_program_builds_and_prints_what_it_shows) {
    std::vector<std::string> compilers = test::compilers();
    if (compilers.empty()) GTEST_SKIP() << "no C++ compiler (g++ or clang++) to build it with";
    const fenced_block* session = block_marked("hello");
    ASSERT_NE(session, nullptr);

    // The runs the README shows: each "$ build/hello/hello [path]" line and
    // the lines it prints.
    struct shown_run {
        std::vector<std::string> args;
        std::string out;
    };
    std::vector<shown_run> runs;
    std::istringstream lines(session->text);
    const std::string program = "$ build/hello/hello";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("$ ", 0) == 0) {
            ASSERT_EQ(line.compare(0, program.size(), program), 0) << line;
            std::istringstream words(line.substr(program.size()));
            runs.push_back({});
            for (std::string w; words >> w;)
                runs.back().args.push_back(w);
        } else {
            ASSERT_FALSE(runs.empty()) << "output before the first command: " << line;
            runs.back().out += line + "\n";
        }
    }
    ASSERT_FALSE(runs.empty());

    test::temp_dir dir;
    test::run_result r = run_on_sample(dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const std::string& cxx : compilers) {
        std::string exe = (dir / ("hello-" + cxx)).string();
        ASSERT_EQ(test::run_program(cxx, {"-std=c++17", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
                                          "-I" + hello_dir.string(), "-I" + dir.path().string(),
                                          "-I" + (source_dir / "include").string(),
                                          (hello_dir / "main.cpp").string(),
                                          (dir / "site.cpp").string(), "-o", exe}),
                  "")
            << cxx;
        for (const shown_run& run : runs) {
            bool ok = false;
            std::string out = test::output_of(exe, run.args, ok);
            EXPECT_TRUE(ok) << cxx;
            EXPECT_EQ(out, run.out) << cxx;
        }
    }
}

} // namespace
