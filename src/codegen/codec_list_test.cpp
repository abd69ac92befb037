// Codec names, the codec list a user names, its messages, and the line that
// tells which codecs a build has.
#include "codegen/codec_list.h"

#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

#if VORLEN_HAVE_ZLIB
#include <zlib.h>
#endif
#if VORLEN_HAVE_BROTLI
#include <brotli/encode.h>
#endif

namespace {

using codegen::codec;
using codegen::codec_bit;
using codegen::codec_list_error;

// The names double as Content-Encoding tokens and the suffixes as file extensions, so both are
// pinned exactly.
TEST(codec_list, names_and_suffixes_are_the_content_encodings_and_their_extensions) {
    EXPECT_STREQ(codegen::codec_name(codec::gzip), "gzip");
    EXPECT_STREQ(codegen::codec_suffix(codec::gzip), ".gz");
    EXPECT_STREQ(codegen::codec_name(codec::brotli), "br");
    EXPECT_STREQ(codegen::codec_suffix(codec::brotli), ".br");
}

// codec_built must agree with the build's configuration macros for each codec.
TEST(codec_list, the_build_has_the_codecs_it_was_configured_with) {
#if VORLEN_HAVE_ZLIB
    EXPECT_TRUE(codegen::codec_built(codec::gzip));
#else
    EXPECT_FALSE(codegen::codec_built(codec::gzip));
#endif
#if VORLEN_HAVE_BROTLI
    EXPECT_TRUE(codegen::codec_built(codec::brotli));
#else
    EXPECT_FALSE(codegen::codec_built(codec::brotli));
#endif
}

// The set of every codec this build has, used to skip cases that would otherwise end in not_built.
codegen::codec_set all_built() {
    codegen::codec_set set = 0;
    for (codec c : {codec::gzip, codec::brotli})
        if (codegen::codec_built(c)) set |= codec_bit(c);
    return set;
}

// Order and repeats do not matter: "br,gzip,br" gives the same two bits as "gzip,br".
TEST(codec_list, lists_of_known_codecs_give_their_set_in_any_order) {
    struct good_case {
        const char16_t* text;
        codegen::codec_set set;
    };
    const codegen::codec_set gz = codec_bit(codec::gzip), br = codec_bit(codec::brotli);
    const good_case cases[] = {
        {u"gzip", gz},         {u"br", br},        {u"gzip,br", gz | br},
        {u"br,gzip", gz | br}, {u"gzip,gzip", gz}, {u"br,gzip,br", gz | br},
    };
    for (const good_case& c : cases) {
        // A list naming a codec this build lacks is the not_built case below.
        if ((c.set & all_built()) != c.set) continue;
        codegen::codec_list_parse p = codegen::parse_codec_list(c.text);
        EXPECT_EQ(p.error, codec_list_error::none) << test::utf8(c.text);
        EXPECT_EQ(p.codecs, c.set) << test::utf8(c.text);
    }
}

// Each bad list must give its error, leave codecs at 0 and print exactly the expected line; every
// name here is empty or misspelt, and spelling is checked before the build, so the outcome is the
// same in any build.
TEST(codec_list, a_bad_list_names_what_is_wrong_and_prints_one_failure) {
    struct bad_case {
        const char16_t* text;
        codec_list_error error;
        const char* message;
    };
    const bad_case cases[] = {
        {u"", codec_list_error::empty_name, "empty name in the codec list []\n"},
        {u"gzip,", codec_list_error::empty_name, "empty name in the codec list [gzip,]\n"},
        {u",br", codec_list_error::empty_name, "empty name in the codec list [,br]\n"},
        {u"gzip,,br", codec_list_error::empty_name, "empty name in the codec list [gzip,,br]\n"},
        {u"zstd", codec_list_error::unknown_codec,
         "unknown codec, the codecs are gzip and br [zstd]\n"},
        {u"gzip,brotli", codec_list_error::unknown_codec,
         "unknown codec, the codecs are gzip and br [brotli]\n"},
        {u"GZIP", codec_list_error::unknown_codec,
         "unknown codec, the codecs are gzip and br [GZIP]\n"},
        {u"gzip ,br", codec_list_error::unknown_codec,
         "unknown codec, the codecs are gzip and br [gzip ]\n"},
        {u"gz", codec_list_error::unknown_codec,
         "unknown codec, the codecs are gzip and br [gz]\n"},
        {u"gzip\u00e9", codec_list_error::unknown_codec,
         "unknown codec, the codecs are gzip and br [gzip\u00e9]\n"},
    };
    for (const bad_case& c : cases) {
        test::console_capture console;
        codegen::codec_list_parse p = codegen::parse_codec_list(c.text);
        EXPECT_EQ(p.error, c.error) << test::utf8(c.text);
        // A failed parse is zero-initialised, so "gzip,brotli" returns an empty set, not the gzip
        // bit it read first.
        EXPECT_EQ(p.codecs, 0u);
        codegen::report_codec_list_error(p);
        EXPECT_EQ(console.out(), c.message);
    }
}

// A 200-unit name is unknown and far longer than the 64-unit subject: 63 units are copied and the
// last three become dots, so the message shows 60 x's and "...".
TEST(codec_list, a_long_bad_name_is_cut_in_the_message) {
    std::u16string name(200, u'x');
    test::console_capture console;
    codegen::report_codec_list_error(codegen::parse_codec_list(name.c_str()));
    EXPECT_EQ(console.out(),
              "unknown codec, the codecs are gzip and br [" + std::string(60, 'x') + "...]\n");
}

// Runs only for codecs this build lacks, so in a build with both it checks nothing.
TEST(codec_list, a_codec_the_build_lacks_is_refused_by_name) {
    for (codec c : {codec::gzip, codec::brotli}) {
        if (codegen::codec_built(c)) continue;
        std::string name = codegen::codec_name(c);
        test::console_capture console;
        // The lacking codec after every one the build has.
        std::string list;
        for (codec other : {codec::gzip, codec::brotli})
            if (codegen::codec_built(other)) list += std::string(codegen::codec_name(other)) + ",";
        // In a build that lacks only brotli the text is "gzip,br"; the subject must be the lacking
        // name alone, not the whole list.
        std::u16string text = test::utf16(list + name);
        codegen::codec_list_parse p = codegen::parse_codec_list(text.c_str());
        EXPECT_EQ(p.error, codec_list_error::not_built);
        codegen::report_codec_list_error(p);
        EXPECT_EQ(console.out(), "codec not available in this build [" + name + "]\n");
    }
}

// The expected line is built from the libraries' own version calls, so the test follows whatever
// versions the build links.
TEST(codec_list, the_version_line_names_each_codec_with_its_library_or_not_built) {
    std::string expected;
#if VORLEN_HAVE_ZLIB
    expected += std::string("gzip (zlib ") + zlibVersion() + ")";
#else
    expected += "gzip (not built)";
#endif
#if VORLEN_HAVE_BROTLI
    // The encoder version packs major, minor and patch into the top byte and two 12-bit fields;
    // they are unpacked here into the dotted form the line is expected to show.
    std::uint32_t v = BrotliEncoderVersion();
    expected += ", br (brotli " + std::to_string(v >> 24) + "." +
                std::to_string((v >> 12) & 0xFFF) + "." + std::to_string(v & 0xFFF) + ")";
#else
    expected += ", br (not built)";
#endif
    char line[128];
    int n = codegen::describe_built_codecs(line, sizeof line);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(line, static_cast<std::size_t>(n)), expected);
    // Ten bytes cannot hold even the first piece, "gzip (not built)" at 16 characters, so the call
    // must report -1.
    EXPECT_EQ(codegen::describe_built_codecs(line, 10), -1);
}

} // namespace
