/*
 * Tests rule_path_text through text_of, which turns prefix and path into UTF-16, writes them into
 * a 256-byte buffer with a chosen cap, and maps -2 to "<cannot>" and -1 to "<no room>" so each
 * case compares with one string. The cases cover escaping, refused characters, the platform's
 * colon and backslash rules, lone surrogates and the cap.
 */
#include "codegen/depfile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

// The text of prefix and path in a rule, or "<cannot>" / "<no room>".
std::string text_of(const std::string& prefix, const std::string& path, std::size_t cap = 256) {
    std::u16string p = test::utf16(prefix), q = test::utf16(path);
    // Every cap passed in is at most 256, since rule_path_text may write up to cap bytes here.
    char out[256];
    // No terminator is written, so the result is built from the returned length.
    int n = rule_path_text(p.c_str(), static_cast<std::uint32_t>(p.size()), q.c_str(), out, cap);
    if (n == -2) return "<cannot>";
    if (n == -1) return "<no room>";
    return std::string(out, static_cast<std::size_t>(n));
}

TEST(rule_path_text, escapes_what_make_and_ninja_read_specially) {
    const struct {
        const char* prefix;
        const char* path;
        const char* text;
    } cases[] = {
        {"", "www/index.html", "www/index.html"},
        {"assets/", "www/a.css", "assets/www/a.css"},
        {"", "a b.txt", "a\\ b.txt"},
        {"", "#tag.txt", "\\#tag.txt"},
        {"", "$HOME.txt", "$$HOME.txt"},
        {"my dir/", "x$#.txt", "my\\ dir/x$$\\#.txt"},
        {"", "+,-._~(){}@[]!.txt", "+,-._~(){}@[]!.txt"},
        {"", "f(1).txt", "f(1).txt"},
        // A path that begins with '~' is no home directory.
        {"", "~backup/a", "./~backup/a"},
        // UTF-8, a character outside the first plane included.
        {"", "r\xc3\xa9sum\xc3\xa9.txt", "r\xc3\xa9sum\xc3\xa9.txt"},
        {"", "\xf0\x9f\x98\x80.txt", "\xf0\x9f\x98\x80.txt"},
        // What one of them cannot read in a rule.
        {"", "a;b.txt", "<cannot>"},
        {"", "a*b.txt", "<cannot>"},
        {"", "a?b.txt", "<cannot>"},
        {"", "a=b.txt", "<cannot>"},
        {"", "a%b.txt", "<cannot>"},
        {"", "a|b.txt", "<cannot>"},
        {"", "a\"b.txt", "<cannot>"},
        {"", "a'b.txt", "<cannot>"},
        {"", "a&b.txt", "<cannot>"},
        {"", "a\tb.txt", "<cannot>"},
        {"", "a\nb.txt", "<cannot>"},
        {"", "lib(member)", "<cannot>"},
        {"a;b/", "x.txt", "<cannot>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.prefix, c.path), c.text) << c.prefix << c.path;
}

TEST(rule_path_text, colons_and_backslashes_are_the_platforms) {
    if constexpr (sys::backslash_separates) {
        // Each backslash becomes '/', and a colon is kept only at index 1 after a letter, counted
        // over prefix and path joined.
        EXPECT_EQ(text_of("", "C:\\site\\www"), "C:/site/www");
        EXPECT_EQ(text_of("C:\\site\\", "www/a.css"), "C:/site/www/a.css");
        EXPECT_EQ(text_of("", "www\\a:b"), "<cannot>");
    } else {
        EXPECT_EQ(text_of("", "a:b.txt"), "<cannot>");
        // Here a backslash is neither plain nor escaped, so the path is refused.
        EXPECT_EQ(text_of("", "back\\slash.txt"), "<cannot>");
    }
}

TEST(rule_path_text, a_lone_surrogate_cannot_be_written_and_room_is_respected) {
    char out[16];
    // 0xD800 followed by 'b' is a high surrogate without its low half.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(rule_path_text(u"", 0, lone, out, sizeof out), -2);
    // A low surrogate alone is excluded from the branch for units from 0x80 up.
    const char16_t low[] = {0xDC00, 0};
    EXPECT_EQ(rule_path_text(u"", 0, low, out, sizeof out), -2);
    EXPECT_EQ(text_of("", "abcdefgh", 8), "abcdefgh");
    EXPECT_EQ(text_of("", "abcdefghi", 8), "<no room>");
    EXPECT_EQ(text_of("", "a b", 3), "<no room>");
}

} // namespace
