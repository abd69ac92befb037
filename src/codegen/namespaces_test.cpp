// Directories as nested namespaces: a directory whose namespace cannot be
// opened leaves the layout of what follows as it was.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// A name beyond Latin-1 has no 8-bit form, so its namespace is refused at
// its first step; the next top-level namespace still starts as the first
// one of ko_res does: in the first column of the source, after a blank
// line in the header.
TEST(namespaces, a_namespace_that_failed_to_open_leaves_the_layout_as_it_was) {
    test::run_in r;
    const fs::path omega(u8"\u03A9");
    test::write_file(r.dir.path() / omega / "x.txt", "x");
    test::write_file(r.dir / "www/a.txt", "a");
    r.go({"-q", "out.cpp", "\xCE\xA9", "www"});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_EQ(r.result.out, "failed to prepare name of nested namespace [\xCE\xA9]\n"
                            "failed to prepare name [\xCE\xA9/x.txt]\n"
                            "\n[FAILED]\n\n");
    EXPECT_NE(r.cpp.find("}\n\n\nnamespace ko_res\n{\nnamespace www\n\t{\n\t\tconst ko_resource "),
              std::string::npos)
        << r.cpp;
    EXPECT_EQ(
        r.h.rfind("namespace ko_res\n{\n\n\tnamespace www\n\t{\n\t\textern const ko_resource ", 0),
        0u)
        << r.h;
}

} // namespace
