#include "codegen/data_object.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct prefix_case {
    const char16_t* target;
    const char* prefix;
};

// The target's file name without its extension, as an identifier: the
// directories and the extension play no part, every run of other
// characters is one '_', none at either end, and at most 64 characters.
TEST(symbol_prefix, is_made_from_the_name_of_the_targets_file) {
    const prefix_case cases[] = {
        {u"site.cpp", "vorlen_site_"},
        {u"build/gen/site.cpp", "vorlen_site_"},
        {u"build\\gen\\Site2.cpp", "vorlen_Site2_"},
        {u"my-res.v2.cpp", "vorlen_my_res_v2_"},
        {u"--my  res--.cpp", "vorlen_my_res_"},
        {u"2022.cpp", "vorlen_2022_"},
        {u"caf\u00e9 \u65e5.cpp", "vorlen_caf_"},
        // Without an extension the whole name; a '.' in a directory does
        // not count.
        {u"out.d/site", "vorlen_site_"},
        {u".cpp", "vorlen_"},
        {u"-", "vorlen_"},
        {u"", "vorlen_"},
        {u"a.b/", "vorlen_"},
    };
    for (const prefix_case& c : cases) {
        char out[symbol_prefix_room];
        std::size_t n = make_symbol_prefix(c.target, out);
        EXPECT_EQ(std::string(out), c.prefix) << c.prefix;
        EXPECT_EQ(n, std::string(c.prefix).size()) << c.prefix;
    }
}

TEST(symbol_prefix, keeps_64_characters_of_a_long_name_and_never_ends_on_two_underscores) {
    char out[symbol_prefix_room];
    std::u16string name(100, u'x');
    make_symbol_prefix((name + u".cpp").c_str(), out);
    EXPECT_EQ(std::string(out), "vorlen_" + std::string(64, 'x') + "_");

    // A separator that would be the 64th character is left out with what
    // follows it.
    std::u16string cut = std::u16string(63, u'y') + u"-zz.cpp";
    make_symbol_prefix(cut.c_str(), out);
    EXPECT_EQ(std::string(out), "vorlen_" + std::string(63, 'y') + "_");
    cut = std::u16string(62, u'y') + u"-zz.cpp";
    make_symbol_prefix(cut.c_str(), out);
    EXPECT_EQ(std::string(out), "vorlen_" + std::string(62, 'y') + "_z_");
}

} // namespace
