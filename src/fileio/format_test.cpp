// The formatter gives the tool's format texts one meaning everywhere.
#include <gtest/gtest.h>

#include <cstring>

#include "fileio/format.h"
#include "support/harness.h"

namespace {

// Formats into a 256-byte buffer and returns the text, or the marker <-1> on failure. It also
// checks that the returned length matches the position of the terminator.
std::string narrow_text(const char* format, fmt::args list, unsigned opts = fmt::none) {
    char buf[256];
    int n = fmt::narrow(buf, sizeof buf, format, list, opts);
    if (n < 0) return "<-1>";
    EXPECT_EQ(static_cast<std::size_t>(n), std::strlen(buf));
    return buf;
}

// Builds the u16string from exactly the returned count of units, without relying on the
// terminator, and compares it as the string test::utf8 returns.
std::string wide_text(const char* format, fmt::args list) {
    char16_t buf[256];
    int n = fmt::wide(buf, 256, format, list);
    if (n < 0) return "<-1>";
    return test::utf8(std::u16string(buf, static_cast<std::size_t>(n)));
}

TEST(format, console_conversions) {
    EXPECT_EQ(wide_text("[%s]", {u"w\u00e9b"}), "[w\u00e9b]");
    EXPECT_EQ(wide_text("[%ls]", {u"x"}), "[x]");
    EXPECT_EQ(wide_text("[%hs]", {"nar"}), "[nar]");
    EXPECT_EQ(wide_text("<%s> %lc\n", {u"out.cpp", u'+'}), "<out.cpp> +\n");
    EXPECT_EQ(wide_text("%u|%i|%d", {4294967295u, -5, 7}), "4294967295|-5|7");
    EXPECT_EQ(wide_text("%8Iu|%5u|%3d", {std::uint64_t{12}, 3u, 2}), "      12|    3|  2");
    EXPECT_EQ(wide_text("0x%08x", {0x1234u}), "0x00001234");
    EXPECT_EQ(wide_text("%08Ix", {std::uint64_t{0xabcdef}}), "00abcdef");
    EXPECT_EQ(wide_text("%8s|%-6s|", {u"[OK]", u"ab"}), "    [OK]|ab    |");
    EXPECT_EQ(wide_text("%llu %%", {18446744073709551615ull}), "18446744073709551615 %");
    // A null wide pointer still matches %s and prints (null).
    EXPECT_EQ(wide_text("%s", {static_cast<const char16_t*>(nullptr)}), "(null)");
}

TEST(format, integers_take_the_width_their_prefix_names) {
    // %u and %i read 32 bits, as the C library would from its argument list.
    EXPECT_EQ(narrow_text("%u", {std::uint64_t{0x100000005}}), "5");
    EXPECT_EQ(narrow_text("%i", {0xFFFFFFFFu}), "-1");
    // ll takes all 64 bits: 2^32 + 5 = 4294967301.
    EXPECT_EQ(narrow_text("%llu", {std::uint64_t{0x100000005}}), "4294967301");
}

TEST(format, generated_text_conversions) {
    EXPECT_EQ(narrow_text("\tuint64_t %s[%llu] =\n", {"a_b", std::uint64_t{2}}),
              "\tuint64_t a_b[2] =\n");
    // é is unit 0xE9, which fits in one byte and is written as that byte.
    EXPECT_EQ(narrow_text("%ls", {u"caf\u00e9"}), "caf\xe9");
    EXPECT_EQ(narrow_text("%hs|%s", {"a", "b"}), "a|b");
}

TEST(format, a_unit_above_0xff_fails_generated_text) {
    // x and a are already written when 0x100 is met, yet the whole call still returns -1.
    EXPECT_EQ(narrow_text("x%lsy", {u"a\u0100"}), "<-1>");
    EXPECT_EQ(narrow_text("%ls", {u"\u20ac"}), "<-1>");
}

TEST(format, a_mismatched_or_missing_argument_fails) {
    EXPECT_EQ(narrow_text("%s", {u"wide"}), "<-1>");
    EXPECT_EQ(narrow_text("%ls", {"narrow"}), "<-1>");
    EXPECT_EQ(narrow_text("%u", {"text"}), "<-1>");
    EXPECT_EQ(narrow_text("%u %u", {1u}), "<-1>");
    // An argument left over fails just as a missing one does.
    EXPECT_EQ(narrow_text("%u", {1u, 2u}), "<-1>");
    EXPECT_EQ(narrow_text("%q", {1u}), "<-1>");
}

TEST(format, never_writes_past_its_bound) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(fmt::narrow(buf, 6, "%s", {"abcde"}), 5); // exactly fits with terminator
    EXPECT_STREQ(buf, "abcde");
    std::memset(buf, '#', sizeof buf);
    // The sixth character would leave no room for the terminator, so the call fails and nothing at
    // or past cap is touched.
    EXPECT_EQ(fmt::narrow(buf, 6, "%s", {"abcdef"}), -1);
    EXPECT_EQ(buf[6], '#');
    EXPECT_EQ(buf[7], '#');
    EXPECT_EQ(fmt::narrow(buf, 0, "", {}), -1);
    char16_t w[4];
    w[3] = u'#';
    // Four digits plus the terminator need 5 units; with cap 3 the call fails and w[3] stays
    // unwritten.
    EXPECT_EQ(fmt::wide(w, 3, "%u", {1234u}), -1);
    EXPECT_EQ(w[3], u'#');
}

TEST(format, escaped_wide_text_is_the_body_of_a_literal_with_the_same_value) {
    struct row {
        const char16_t* in;
        const char* out;
    } rows[] = {
        {u"index.html", "index.html"},
        {u"a\\b.js", "a\\\\b.js"},
        {u"say \"hi\".txt", "say \\\"hi\\\".txt"},
        {u"caf\u00e9.css", "caf\\351.css"},
        {u"\u00e91", "\\3511"},
        {u"tab\there\n", "tab\\011here\\012"},
        {u"del\u007f", "del\\177"},
        {u"what?"
         u"?!.txt",
         "what?\\?!.txt"}, // no trigraph may form
        {u"one?.txt", "one?.txt"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(narrow_text("%ls", {r.in}, fmt::escape_wide), r.out);
    }
    // Narrow arguments are never escaped.
    EXPECT_EQ(narrow_text("%s", {"a\\b"}, fmt::escape_wide), "a\\b");
    // The 8-bit check comes before escaping, so a unit above 0xFF fails even with escape_wide.
    EXPECT_EQ(narrow_text("%ls", {u"\u0100"}, fmt::escape_wide), "<-1>");
}

} // namespace
