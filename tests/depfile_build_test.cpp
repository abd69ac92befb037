// Real make and ninja read the dependency file: a Makefile and a plain Ninja
// file that run the tool with --depfile rebuild when a file is added,
// changed or removed, a directory included, and not otherwise; names with a
// space, '$' and '#' are tracked, and a name neither can read leaves the
// files beside it tracked. With a data object too, the rule stays the
// source's. A tool that is not installed makes its case skip.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/harness.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;

struct build_tool {
    const char* name;    // the program
    const char* file;    // its build file
    std::string text;    // the build file, with VORLEN for the tool
    std::string command; // how it is run
    std::string idle;    // what it prints when it has nothing to do
};

// The build file's text with the tool's command line for VORLEN.
std::string with_tool(std::string text, const std::string& options) {
    const std::string tool = test::sh_quoted(VORLEN_EXE) + options;
    for (std::size_t at; (at = text.find("VORLEN")) != std::string::npos;)
        text.replace(at, 6, tool);
    return text;
}

build_tool make_tool(const std::string& options) {
    return {
        "make", "Makefile",
        with_tool("out.cpp:\n\tVORLEN --depfile=out.d -q out.cpp www\n-include out.d\n", options),
        "make out.cpp", "make: 'out.cpp' is up to date."};
}

// restat: a run that leaves the pair as it was is no reason to run again.
// A data object is one more output of the edge, which the rule of the
// dependency file, naming out.cpp alone, still serves.
build_tool ninja_tool(const std::string& options) {
    const std::string outputs = options.empty() ? "out.cpp" : "out.cpp out.o";
    return {"ninja", "build.ninja",
            with_tool("rule vorlen\n  command = VORLEN --depfile=out.d -q out.cpp www\n"
                      "  depfile = out.d\n  restat = 1\nbuild " +
                          outputs + ": vorlen\n",
                      options),
            "ninja", "ninja: no work to do."};
}

// A build tool, and the options the tool is run with before --depfile:
// with a data object, the object is one more output of the rule whose
// target stays out.cpp.
struct build_case {
    const char* label;
    build_tool (*tool)(const std::string&);
    const char* options;
};

class depfile_build : public testing::TestWithParam<build_case> {};

TEST_P(depfile_build, rebuilds_on_add_change_and_remove_and_not_otherwise) {
    const build_tool tool = GetParam().tool(GetParam().options);
    const bool with_object = *GetParam().options != 0;
    if (!test::installed(tool.name)) GTEST_SKIP() << tool.name << " is not installed";
    test::temp_dir dir;
    test::write_file(dir / tool.file, tool.text);
    test::write_file(dir / "www" / "index.html", "<p>one</p>");
    test::write_file(dir / "www" / "my page$#.html", "two");
    test::write_file(dir / "www" / "css" / "site.css", "p{}");
    test::write_file(dir / "www" / "css" / "a;b.css", "x");
    const std::string in_dir = "cd " + test::sh_quoted(dir.path().string()) + " && ";

    int step = 0;
    auto build = [&](bool expect_run, const char* what) {
        ++step;
        test::shell_result r = test::shell(in_dir + tool.command);
        EXPECT_EQ(r.status, 0) << what << ":\n" << r.out;
        const bool idle = r.out.find(tool.idle) != std::string::npos;
        EXPECT_EQ(!idle, expect_run) << "step " << step << ", " << what << ":\n" << r.out;
        // Time enough for the next change to have a later time.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    auto embeds = [&](const std::string& label) {
        return test::read_file(dir / "out.cpp").find(label + "[") != std::string::npos;
    };

    build(true, "first build");
    EXPECT_TRUE(embeds("www_my_page___html"));
    EXPECT_EQ(test::read_file(dir / "out.d").rfind("out.cpp: \\\n", 0), 0u);
    EXPECT_EQ(fs::exists(dir / "out.o"), with_object);
    EXPECT_EQ(test::read_file(dir / "out.d").find("out.o"), std::string::npos);
    build(false, "nothing changed");

    test::write_file(dir / "www" / "my page$#.html", "changed");
    build(true, "a file whose name is escaped changed");
    build(false, "nothing changed after the change");

    test::write_file(dir / "www" / "css" / "new.css", "n{}");
    build(true, "a file added beside a name make and ninja cannot read");
    EXPECT_TRUE(embeds("www_css_new_css"));
    build(false, "nothing changed after the addition");

    fs::remove(dir / "www" / "index.html");
    build(true, "a file removed");
    EXPECT_FALSE(embeds("www_index_html"));
    build(false, "nothing changed after the removal");

    fs::remove_all(dir / "www" / "css");
    build(true, "a directory removed");
    EXPECT_FALSE(embeds("www_css_site_css"));
    build(false, "nothing changed at the end");
}

INSTANTIATE_TEST_SUITE_P(
    tools, depfile_build,
    testing::Values(build_case{"make", make_tool, ""}, build_case{"ninja", ninja_tool, ""},
                    build_case{"make_with_data_object", make_tool, " --data-object=elf64-x86-64"},
                    build_case{"ninja_with_data_object", ninja_tool,
                               " --data-object=elf64-x86-64"}),
    [](const testing::TestParamInfo<build_case>& info) { return std::string(info.param.label); });

} // namespace
