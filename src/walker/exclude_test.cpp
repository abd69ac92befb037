#include "walker/exclude.h"

#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

struct exclude_case {
    const char* pattern;
    const char* path;
    bool is_directory;
    bool matches;
};

TEST(exclude_pattern, matches_paths_below_a_source_component_by_component) {
    const exclude_case cases[] = {
        // A plain name matches that path, at the top only.
        {".git", ".git", true, true},
        {".git", "sub/.git", true, false},
        {".env", ".env", false, true},
        {".env", ".envrc", false, false},
        // '*' stays within a component.
        {"*.map", "app.map", false, true},
        {"*.map", "js/app.map", false, false},
        {"js/*.map", "js/app.map", false, true},
        {"*", "anything", false, true},
        {"*", "a/b", false, false},
        {"*~", "index.html~", false, true},
        {"*~", "index.html", false, false},
        {"a*b*c", "aXbYbZc", false, true},
        {"a*b*c", "aXbYbZ", false, false},
        // '?' is one character, never a '/'.
        {"?.txt", "a.txt", false, true},
        {"?.txt", "ab.txt", false, false},
        {"a?b", "a/b", false, false},
        // "**/" is zero or more whole directories.
        {"**/*.map", "a.map", false, true},
        {"**/*.map", "js/a.map", false, true},
        {"**/*.map", "js/lib/deep/a.map", false, true},
        {"**/*.map", "js/a.mapx", false, false},
        {"**/.git", "x/y/.git", true, true},
        {"js/**/*.map", "js/a.map", false, true},
        {"js/**/*.map", "js/x/y/a.map", false, true},
        {"js/**/*.map", "css/a.map", false, false},
        {"a/**/b/**/c", "a/x/b/y/z/c", false, true},
        {"a/**/b/**/c", "a/x/c/y/b", false, false},
        // "**" at the end: the directory and everything below it.
        {"build/**", "build/x/y", false, true},
        {"build/**", "build", true, true},
        {"**", "any/path/at/all", false, true},
        // "**" inside a component is a '*'.
        {"a**.txt", "abc.txt", false, true},
        {"a**.txt", "a/b.txt", false, false},
        // A '/' at the end: directories only; one at the start is dropped.
        {"logs/", "logs", true, true},
        {"logs/", "logs", false, false},
        {"/.env", ".env", false, true},
        // The whole path must match, and letters exactly.
        {"www", "www2", true, false},
        {"ww", "www", true, false},
        {"A.txt", "a.txt", false, false},
        // A backslash is a separator in both.
        {"js\\*.map", "js/a.map", false, true},
        {"js/*.map", "js\\a.map", false, true},
    };
    for (const exclude_case& c : cases)
        EXPECT_EQ(matches_exclude_pattern(test::utf16(c.pattern).c_str(),
                                          test::utf16(c.path).c_str(), c.is_directory),
                  c.matches)
            << c.pattern << " against " << c.path;
}

// Many stars against a long name that almost matches: the time stays in
// proportion to the lengths, with no exponential search.
TEST(exclude_pattern, many_stars_against_a_long_near_miss_end_quickly) {
    std::u16string name(20000, u'a');
    std::u16string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += u"*a";
    pattern += u"*b";
    EXPECT_FALSE(matches_exclude_pattern(pattern.c_str(), name.c_str(), false));
    std::u16string deep;
    for (int i = 0; i < 250; ++i)
        deep += u"d/";
    deep += u"f";
    EXPECT_FALSE(matches_exclude_pattern(u"**/d/**/d/**/d/**/x", deep.c_str(), false));
    EXPECT_TRUE(matches_exclude_pattern(u"**/d/**/d/**/d/**/f", deep.c_str(), false));
}

} // namespace
