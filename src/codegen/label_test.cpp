#include "codegen/label.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using codegen::make_label;

struct label_case {
    std::string given;
    const char* text_after;
    const char* label;
};

// Runs make_label on a copy of the text and gives the rewritten text and the
// label, checking that the label lies within the text.
std::pair<std::string, std::string> run(const std::string& given) {
    std::string buffer = given;
    char* text = buffer.data();
    char* label = make_label(text);
    EXPECT_GE(label, text);
    EXPECT_LE(label, text + buffer.size());
    return {std::string(text), std::string(label)};
}

TEST(make_label, rewrites_text_and_finds_label) {
    const label_case cases[] = {
        // Paths as the emitter passes them.
        {"www/css/site.css", "www_css_site_css", "site_css"},
        {"www/img/1.png", "www_img_1_png", "_1_png"},
        {"www\\js\\app.min.js", "www_js_app_min_js", "app_min_js"},
        {"../web/a.css", "___web_a_css", "a_css"},
        {"www/.htaccess", "www__htaccess", "_htaccess"},
        {"a/b_c/_d.txt", "a_b_c__d_txt", "_d_txt"},
        // No separator: the whole text is the label.
        {"1.png", "__png", "__png"},
        {"my-dir", "my_dir", "my_dir"},
        {"int", "int", "int"},
        {"a-b.css", "a_b_css", "a_b_css"},
        {"a_b.css", "a_b_css", "a_b_css"},
        {"Z", "Z", "Z"},
        {"7", "_", "_"},
        // A leading '/' is below 'A', so it is overwritten first and never
        // separates. A leading '\\' (0x5C) is not below 'A': it still
        // separates, and only the walk turns it into '_'.
        {"/x.js", "_x_js", "_x_js"},
        {"/", "_", "_"},
        {"\\x.js", "_x_js", "x_js"},
        {"\\1.js", "_1_js", "_1_js"},
        // Both separators, mixed, in either order.
        {"a\\b/c", "a_b_c", "c"},
        {"a/b\\c", "a_b_c", "c"},
        {"a/b\\9", "a_b_9", "_9"},
        {"x\\y/z\\w.js", "x_y_z_w_js", "w_js"},
        // A trailing separator: the label is the '_' that replaced it.
        {"www/", "www_", "_"},
        {"www\\", "www_", "_"},
        {"a/b//", "a_b__", "_"},
        // Punctuation runs give runs of '_'.
        {"a..b", "a__b", "a__b"},
        {"a b.c", "a_b_c", "a_b_c"},
        {"x@[`{~", "x_____", "x_____"},
        // Bytes from 0x80 up.
        {"caf\xE9.css", "caf__css", "caf__css"},
        {"d/\xC3\xA9t\xC3\xA9.txt", "d___t___txt", "__t___txt"},
        {"\xFF"
         "abc",
         "_abc", "_abc"},
        // A segment that begins with a letter, '_' or punctuation keeps its
        // own start; only a digit start takes the separator's '_'.
        {"d/-x", "d__x", "_x"},
        {"d/_x", "d__x", "_x"},
        {"d/0x", "d_0x", "_0x"},
        {"d/\x80x", "d__x", "_x"},
    };
    for (const label_case& c : cases) {
        auto [text, label] = run(c.given);
        EXPECT_EQ(text, c.text_after) << "given " << c.given;
        EXPECT_EQ(label, c.label) << "given " << c.given;
    }
}

bool kept_byte(unsigned b) {
    return (b >= 0x30 && b <= 0x39) || (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A);
}

TEST(make_label, every_byte_inside_a_name) {
    // Only digits and ASCII letters stay; 0x01-0x2F, 0x3A-0x40, 0x5B-0x60 and
    // 0x7B-0xFF, separators included, each become one '_'.
    for (unsigned b = 1; b <= 0xFF; ++b) {
        const char byte = static_cast<char>(b);
        std::string given = std::string("ab") + byte + "cd";
        auto [text, label] = run(given);
        const std::string expected = std::string("ab") + (kept_byte(b) ? byte : '_') + "cd";
        EXPECT_EQ(text, expected) << "byte " << b;
        const bool separator = b == 0x2F || b == 0x5C;
        EXPECT_EQ(label, separator ? std::string("cd") : expected) << "byte " << b;
    }
}

TEST(make_label, every_byte_at_the_start) {
    // Letters stay; a digit is overwritten; every other byte, from 0x80 up
    // too, becomes '_'. The text stays an identifier.
    for (unsigned b = 1; b <= 0xFF; ++b) {
        const char byte = static_cast<char>(b);
        const bool letter = (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A);
        auto [text, label] = run(std::string(1, byte) + "9");
        const std::string expected = std::string(1, letter ? byte : '_') + "9";
        EXPECT_EQ(text, expected) << "byte " << b;
        EXPECT_EQ(label, expected) << "byte " << b;
    }
}

TEST(make_label, keeps_the_length) {
    char buffer[] = "ab/c\xE9/1\0tail";
    EXPECT_STREQ(make_label(buffer), "_1");
    EXPECT_STREQ(buffer, "ab_c__1");
    EXPECT_STREQ(buffer + 8, "tail"); // nothing written past the terminator
}

TEST(make_label, empty_text_is_its_own_label) {
    char buffer[] = "\0x";
    EXPECT_EQ(make_label(buffer), buffer);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
}

} // namespace
