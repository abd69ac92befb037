// A build without zlib and brotli: both codecs say they are not built, in
// the version line, in the codec list and when a stream is begun; nothing
// else breaks.
#include <gtest/gtest.h>

#include <string>

#include "codegen/codec_list.h"
#include "codegen/compress_stream.h"
#include "platform/sys.h"

namespace {

using codegen::codec;

std::u16string console_text;

// Keeps what the console would print, for the scope.
struct console_capture {
    sys::api_table saved = sys::api();
    console_capture() {
        console_text.clear();
        sys::api().write_console = [](sys::std_stream, const char16_t* text, std::size_t n) {
            console_text.append(text, n);
        };
    }
    ~console_capture() { sys::api() = saved; }
};

TEST(codecs_not_built, neither_codec_is_built_and_the_version_line_says_so) {
    EXPECT_FALSE(codegen::codec_built(codec::gzip));
    EXPECT_FALSE(codegen::codec_built(codec::brotli));
    char line[64];
    int n = codegen::describe_built_codecs(line, sizeof line);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(line, static_cast<std::size_t>(n)), "gzip (not built), br (not built)");
}

TEST(codecs_not_built, the_codec_list_refuses_each_by_name) {
    struct refusal {
        const char16_t* list;
        const char16_t* message;
    };
    const refusal cases[] = {
        {u"gzip", u"codec not available in this build [gzip]\n"},
        {u"br", u"codec not available in this build [br]\n"},
        // The first the build lacks, in the codecs' own order.
        {u"br,gzip", u"codec not available in this build [gzip]\n"},
        // An unknown name anywhere comes first.
        {u"zstd", u"unknown codec, the codecs are gzip and br [zstd]\n"},
        {u"gzip,zstd", u"unknown codec, the codecs are gzip and br [zstd]\n"},
    };
    for (const refusal& c : cases) {
        console_capture console;
        codegen::codec_list_parse p = codegen::parse_codec_list(c.list);
        EXPECT_EQ(p.codecs, 0u);
        EXPECT_NE(p.error, codegen::codec_list_error::none);
        codegen::report_codec_list_error(p);
        EXPECT_EQ(console_text, c.message);
    }
}

TEST(codecs_not_built, a_stream_of_either_codec_fails_to_begin_and_writes_nothing) {
    alignas(16) static unsigned char memory[4096];
    codec_arena arena;
    arena.attach(memory, sizeof memory);
    unsigned char out_buf[64];
    file_handle never_opened;
    for (codec kind : {codec::gzip, codec::brotli}) {
        codegen::compress_stream s{};
        EXPECT_FALSE(codegen::begin_compress(s, kind, codegen::default_codec_levels, arena,
                                             never_opened, out_buf, sizeof out_buf));
        EXPECT_EQ(s.failure, codegen::stream_failure::not_built);
        EXPECT_STREQ(codegen::stream_failure_text(s.failure), "codec not available in this build");
        EXPECT_FALSE(codegen::feed_compress(s, "abc", 3));
        EXPECT_FALSE(codegen::finish_compress(s));
        EXPECT_EQ(s.failure, codegen::stream_failure::not_built);
        EXPECT_EQ(s.out_bytes, 0u);
        EXPECT_EQ(codegen::codec_arena_bytes(kind, codegen::default_codec_levels), 0u);
        EXPECT_EQ(arena.in_use(), 0u);
    }
}

} // namespace
