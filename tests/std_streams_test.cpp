// The tool started with standard streams closed, as some daemons and CI
// runners start tools: no console text lands in a file it writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool in dir with the named standard streams closed; the others
// go to files in io/. Returns the exit code.
int run_with_closed(const std::vector<int>& closed, const std::vector<std::string>& args,
                    const fs::path& dir, const fs::path& io) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, `_exit` leaves without running the parent's exit handlers or flushing its
        // copied stdio buffers; 126 marks a failed chdir.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open((io / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open((io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // A descriptor numbered 0–2 is the stream itself after dup2, so only higher ones are
        // closed.
        for (int fd : {in, out, err})
            if (fd > 2) ::close(fd);
        // Closed last, so the tool starts with these numbers free and its own opens may receive
        // them; a file written there must not get console text.
        for (int fd : closed)
            ::close(fd);
        test::exec_built_tool(args);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run killed by a signal gives -1000, which no exit status (0–255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

// Both prefixes are checked with rfind(…, 0), which matches only at position 0, so the files must
// begin exactly so.
const std::string source_begins = "#include \"pch.h\"\n\n\nnamespace ko_res_data\n{\n";
const std::string header_begins = "namespace ko_res\n{\n";

struct closed_case {
    std::vector<int> closed;
    std::string target;
};

class closed_streams : public testing::TestWithParam<closed_case> {};

TEST_P(closed_streams, leave_the_generated_files_as_a_run_with_them_writes_them) {
    const closed_case& c = GetParam();
    test::temp_dir dir, io;
    test::write_file(dir / "x.txt", "x");
    int code = run_with_closed(c.closed, {c.target, "x.txt"}, dir.path(), io.path());
    EXPECT_EQ(code, 0);
    // With target "-" the source goes to standard output and the header is written as "-h";
    // otherwise out.cpp pairs with out.h.
    std::string header_name = c.target == "-" ? "-h" : "out.h";
    std::string source =
        c.target == "-" ? test::read_file(io / "stdout") : test::read_file(dir / c.target);
    std::string header = test::read_file(dir / header_name);
    EXPECT_EQ(source.rfind(source_begins, 0), 0u) << source;
    EXPECT_EQ(header.rfind(header_begins, 0), 0u) << header;
    for (const std::string* text : {&source, &header}) {
        EXPECT_EQ(text->find("[finished]"), std::string::npos) << *text;
        EXPECT_EQ(text->find("[x.txt]"), std::string::npos) << *text;
        EXPECT_EQ(text->find(":: resource builder"), std::string::npos) << *text;
    }
    EXPECT_NE(source.find("const ko_resource x_txt ="), std::string::npos);
    EXPECT_NE(header.find("extern const ko_resource x_txt;"), std::string::npos);
}

// Every "-" case keeps stream 1 open, since that source is read back from io/stdout.
INSTANTIATE_TEST_SUITE_P(std_streams, closed_streams,
                         testing::Values(closed_case{{1}, "out.cpp"}, closed_case{{2}, "-"},
                                         closed_case{{0, 1, 2}, "out.cpp"},
                                         closed_case{{0, 2}, "-"}));

} // namespace
