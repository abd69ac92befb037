// The compression streams, judged by the libraries' own decoders: round
// trips at the sizes where buffers and pieces turn over, the same bytes
// whatever the pieces and the output buffer, the gzip header and trailer
// against RFC 1952, arenas too small or exactly sized, and failed writes.
//
// Longer than 300 lines: the round trips and the stream rules of both codecs
// share their fixtures and decoders.
#include "codegen/compress_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/harness.h"

#if VORLEN_HAVE_ZLIB
#include <zlib.h>
#endif
#if VORLEN_HAVE_BROTLI
#include <brotli/decode.h>
#endif

namespace {

using codegen::codec;
using codegen::codec_levels;
using codegen::compress_stream;
using codegen::stream_failure;

// Text that compresses like a front end's: words from a small vocabulary,
// numbers and line breaks, from a fixed seed.
std::string text_bytes(std::size_t n, std::uint32_t seed) {
    // The word is picked by the state modulo 20, so this list must keep exactly twenty entries or
    // the index runs past its end.
    static const char* const words[] = {"function", "return",  "const",  "this.", "document",
                                        "=>",       "{",       "}",      "(",     ");",
                                        "margin:",  "0px",     "color:", "#fff",  "<div>",
                                        "</div>",   "\"id\":", "null",   "true,", "value"};
    // The loop can pass n by one word, a separator and up to three digits: at most eleven bytes,
    // since the longest word here has eight. Reserving n + 16 keeps the string from growing again
    // before it is cut back.
    std::string s;
    s.reserve(n + 16);
    // Spreads the seed over the 32-bit state, wrapping modulo 2^32. The + 1 keeps seed 0 from
    // starting the state at 0.
    std::uint32_t x = seed * 2654435761u + 1;
    while (s.size() < n) {
        // Multiply-and-add step of the state, wrapping modulo 2^32, so the same seed always gives
        // the same text.
        x = x * 1103515245u + 12345u;
        // Word, separator and number are read from different bit ranges of one state, so each is
        // chosen from the same step without a further call.
        s += words[(x >> 16) % 20];
        // About one separator in seven is a line break and the rest are spaces.
        s += (x >> 8) % 7 == 0 ? '\n' : ' ';
        // About one step in five adds a number from 0 to 999 straight after the separator.
        if ((x >> 4) % 5 == 0) s += std::to_string((x >> 12) % 1000);
    }
    // Cuts the overshoot so the text is exactly n bytes long, possibly ending inside a word. For n
    // = 0 the loop never runs and the text is empty.
    s.resize(n);
    return s;
}

// One stream's memory and output, in a temporary directory.
struct stream_fixture {
    // Declared first, so it is destroyed last: the file handle opened inside it is closed before
    // the directory goes away.
    test::temp_dir dir;
    // Backing store for the arena. It must outlive the arena, and as an earlier member it does.
    std::vector<unsigned char> arena_memory;
    codec_arena arena;
    std::vector<unsigned char> out_buf;
    file_handle out;
    // Value-initialised, so failure and the byte counts start from their zero values before begin
    // fills them.
    compress_stream s{};

    // out_cap sets the stream's output buffer. The tests shrink it, down to 1 byte, to force many
    // flushes.
    explicit stream_fixture(std::size_t arena_bytes, std::uint32_t out_cap = 65536)
        : arena_memory(arena_bytes), out_buf(out_cap) {
        // The arena hands out only these arena_bytes bytes, so the tests can make it exactly sized
        // or too small.
        arena.attach(arena_memory.data(), arena_memory.size());
        std::u16string name = test::utf16((dir / "staging.bin").string());
        out.open(name.c_str(), sys::generic_read | sys::generic_write, sys::create_always, 0);
    }

    // Every stream in these tests starts here with the fixture's own arena, file and buffer. The
    // cast cannot lose bits because the buffer size came from a 32-bit out_cap.
    bool begin(codec kind, const codec_levels& levels) {
        return codegen::begin_compress(s, kind, levels, arena, out, out_buf.data(),
                                       static_cast<std::uint32_t>(out_buf.size()));
    }

    // Feeds input in pieces of the sizes given, the last size repeated.
    bool feed(const std::string& input, const std::vector<std::size_t>& pieces) {
        // at counts bytes already fed; i indexes pieces. i stops at the last index, so the last
        // size repeats. For example, {1, 2, 3, 4093, 65536} feeds 1, 2, 3 and 4093 bytes, then
        // 65536 at a time. pieces may be empty only when input is.
        std::size_t at = 0, i = 0;
        while (at < input.size()) {
            std::size_t n = pieces[i < pieces.size() - 1 ? i++ : i];
            // The final piece is clamped to what is left, so a size larger than the input feeds it
            // all in one call.
            if (n > input.size() - at) n = input.size() - at;
            // Stops at the first refused piece. The rest is never fed, so a test sees the failure
            // that piece caused.
            if (!codegen::feed_compress(s, input.data() + at, n)) return false;
            at += n;
        }
        return true;
    }

    std::string written() {
        // The handle is closed before reading, so every byte the stream wrote is in the file.
        // After this the fixture's output is unusable.
        out.close();
        return test::read_file(dir / "staging.bin");
    }
};

std::size_t arena_for(codec kind, const codec_levels& levels) {
    // codec_arena_bytes gives 0 for refused levels or a codec not built. The 1 MiB fallback still
    // lets a fixture be built, so begin_compress itself reports the refusal.
    std::size_t n = codegen::codec_arena_bytes(kind, levels);
    return n != 0 ? n : 1 << 20;
}

// Compresses input at the levels, fed in the pieces given, through an
// output buffer of out_cap bytes; the compressed bytes.
std::string compress(codec kind, const codec_levels& levels, const std::string& input,
                     const std::vector<std::size_t>& pieces, std::uint32_t out_cap = 65536) {
    // Each call gets a fresh fixture, temporary file and arena, so compressions share no state.
    stream_fixture f(arena_for(kind, levels), out_cap);
    EXPECT_TRUE(f.begin(kind, levels));
    EXPECT_TRUE(f.feed(input, pieces));
    EXPECT_TRUE(codegen::finish_compress(f.s));
    // finish can succeed while a failure is recorded only if the stream is wrong, so both are
    // checked.
    EXPECT_EQ(f.s.failure, stream_failure::none);
    // in_bytes must count every fed byte, whatever the pieces.
    EXPECT_EQ(f.s.in_bytes, input.size());
    std::string bytes = f.written();
    // out_bytes must equal the file's size: every byte the stream counted reached the file.
    EXPECT_EQ(f.s.out_bytes, bytes.size());
    // After finish the stream must have returned every arena allocation.
    EXPECT_EQ(f.arena.in_use(), 0u); // given back
    return bytes;
}

// Marked maybe_unused because either zlib block, brotli block or both may be compiled out.
std::string decompress([[maybe_unused]] codec kind, [[maybe_unused]] const std::string& packed) {
    std::string out;
    // One 64 KiB output window, reused on each decoder round; what each round produced is appended
    // to out.
    [[maybe_unused]] char buf[65536];
#if VORLEN_HAVE_ZLIB
    if (kind == codec::gzip) {
        z_stream z{};
        // In zlib, window bits 15 plus 16 accept only a gzip wrapper, so a raw or zlib-wrapped
        // stream fails this decode.
        EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        z.avail_in = static_cast<uInt>(packed.size());
        int result = Z_OK;
        // inflate returns Z_OK while it makes progress. Z_STREAM_END or any error ends the loop,
        // and the expectation below tells them apart.
        while (result == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            result = inflate(&z, Z_NO_FLUSH);
            // The output of the last round is appended too, including the round that returns
            // Z_STREAM_END.
            out.append(buf, sizeof buf - z.avail_out);
        }
        EXPECT_EQ(result, Z_STREAM_END);
        // Bytes left over mean the stream wrote data after the gzip trailer.
        EXPECT_EQ(z.avail_in, 0u); // nothing after the stream
        inflateEnd(&z);
        return out;
    }
#endif
#if VORLEN_HAVE_BROTLI
    if (kind == codec::brotli) {
        // Null allocator callbacks make brotli use its default allocation.
        BrotliDecoderState* d = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        const auto* next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
        std::size_t avail_in = packed.size();
        // Seeded with NEEDS_MORE_OUTPUT so the loop runs at least once.
        BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
        // Only a full output window repeats the loop. NEEDS_MORE_INPUT means the stream was cut
        // short, and it fails the expectation below.
        while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            auto* next_out = reinterpret_cast<std::uint8_t*>(buf);
            std::size_t avail_out = sizeof buf;
            result = BrotliDecoderDecompressStream(d, &avail_in, &next_in, &avail_out, &next_out,
                                                   nullptr);
            out.append(buf, sizeof buf - avail_out);
        }
        EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
        EXPECT_EQ(avail_in, 0u);
        BrotliDecoderDestroyInstance(d);
        return out;
    }
#endif
    // Reached only when the codec's decoder block was compiled out or did not match.
    ADD_FAILURE() << "no decoder for the codec in this build";
    return out;
}

// The codecs this build has, each with levels fast enough for large inputs
// and the defaults.
std::vector<codec> built_codecs() {
    std::vector<codec> kinds;
    // The list is built from gzip and brotli, keeping only what codec_built reports, so it can be
    // empty.
    for (codec c : {codec::gzip, codec::brotli})
        if (codegen::codec_built(c)) kinds.push_back(c);
    return kinds;
}

// Read by position: 6, 5 and 18 lie inside the ranges the refusal test below bounds (the first
// value 1 to 9, the second 0 to 11, the third 10 to 24).
constexpr codec_levels fast_levels = {6, 5, 18};

TEST(compress_stream, round_trips_at_every_size_where_a_buffer_or_piece_turns_over) {
    if (built_codecs().empty()) GTEST_SKIP() << "no codec in this build";
    // A 1000-byte output buffer and 4096-byte pieces. The sizes sit at 0, at 1 and 2, and one
    // below, at and one above each of these bounds. 3 × 4096 and 100000 bytes span several pieces,
    // 100000 being about 24.4 of them.
    constexpr std::uint32_t out_cap = 1000;
    constexpr std::size_t piece = 4096;
    const std::size_t sizes[] = {0,           1,         2,     100,       out_cap - 1, out_cap,
                                 out_cap + 1, piece - 1, piece, piece + 1, 3 * piece,   100000};
    for (codec kind : built_codecs()) {
        for (std::size_t n : sizes) {
            // Text compresses while random bytes barely do. Random input therefore pushes about
            // its own length through the 1000-byte buffer, turning it over many times.
            for (const std::string& input : {text_bytes(n, 1), test::random_bytes(n, 2)}) {
                std::string packed = compress(kind, fast_levels, input, {piece}, out_cap);
                EXPECT_EQ(decompress(kind, packed), input) << codegen::codec_name(kind) << " " << n;
            }
        }
    }
}

TEST(compress_stream, round_trips_a_few_mebibytes_in_the_tools_two_mebibyte_blocks) {
    if (built_codecs().empty()) GTEST_SKIP() << "no codec in this build";
    // 3 MiB of text then 1 MiB of random bytes: 4 MiB fed as two 2 MiB pieces.
    std::string input = text_bytes(3 << 20, 3) + test::random_bytes(1 << 20, 4);
    for (codec kind : built_codecs()) {
        std::string packed = compress(kind, fast_levels, input, {2 << 20});
        // The random MiB does not shrink, so it is the 3 MiB of text that must bring the whole
        // below its input size.
        EXPECT_LT(packed.size(), input.size());
        EXPECT_EQ(decompress(kind, packed), input) << codegen::codec_name(kind);
    }
}

TEST(compress_stream, the_defaults_round_trip) {
    if (built_codecs().empty()) GTEST_SKIP() << "no codec in this build";
    std::string input = text_bytes(200000, 5);
    for (codec kind : built_codecs()) {
        std::string packed = compress(kind, codegen::default_codec_levels, input, {65536});
        // The defaults must beat 3:1 on this text. For 200000 bytes, packed must be under 66666.
        EXPECT_LT(packed.size(), input.size() / 3);
        EXPECT_EQ(decompress(kind, packed), input) << codegen::codec_name(kind);
    }
}

TEST(compress_stream, the_bytes_do_not_depend_on_pieces_or_output_buffer) {
    if (built_codecs().empty()) GTEST_SKIP() << "no codec in this build";
    // 164000 bytes: text, then a random stretch, then text again, so the encoder meets a change of
    // data inside the stream.
    std::string input = text_bytes(150000, 6) + test::random_bytes(5000, 7) + text_bytes(9000, 8);
    // The whole input at once, rising sizes that then repeat 65536, 7-byte pieces and single
    // bytes.
    const std::vector<std::size_t> feeds[] = {{input.size()}, {1, 2, 3, 4093, 65536}, {7}, {1}};
    // A 1-byte buffer flushes after every output byte; 13 fits no natural block size.
    const std::uint32_t caps[] = {65536, 1, 13};
    for (codec kind : built_codecs()) {
        // The reference: the whole input in one piece, through the default 65536-byte buffer.
        std::string first = compress(kind, fast_levels, input, feeds[0]);
        for (const auto& pieces : feeds)
            EXPECT_EQ(compress(kind, fast_levels, input, pieces), first)
                << codegen::codec_name(kind) << " pieces from " << pieces[0];
        for (std::uint32_t cap : caps)
            EXPECT_EQ(compress(kind, fast_levels, input, {4096}, cap), first)
                << codegen::codec_name(kind) << " buffer " << cap;
    }
}

std::string hex(const std::string& bytes) {
    // Each byte becomes two lower-case digits and a space. "12" gives "31 32 ", trailing space
    // included, as the expectations below are written.
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
        s += ' ';
    }
    return s;
}

// RFC 1952: ID1 1f, ID2 8b, CM 8 (deflate), FLG 0 (no text flag, header
// CRC, extra field, name or comment), MTIME 0, XFL 2 at the slowest level
// and 4 at the fastest, OS 255 (unknown); the trailer is the CRC-32 of the
// data and its size, both little-endian. The CRC-32 of "123456789" is the
// check value cbf43926.
TEST(compress_stream, the_gzip_header_and_trailer_are_as_rfc_1952_writes_them) {
    if (!codegen::codec_built(codec::gzip)) GTEST_SKIP() << "no zlib in this build";
    const std::string input = "123456789";
    struct level_case {
        int level;
        const char* header;
    };
    // Only the XFL byte changes with the level: 9 gives 02 and 1 gives 04. Level 6 sets neither
    // bit and gives 00.
    const level_case cases[] = {
        {9, "1f 8b 08 00 00 00 00 00 02 ff "},
        {1, "1f 8b 08 00 00 00 00 00 04 ff "},
        {6, "1f 8b 08 00 00 00 00 00 00 ff "},
    };
    for (const level_case& c : cases) {
        // The whole input in one piece. Only the first value changes with the case.
        std::string packed = compress(codec::gzip, {c.level, 5, 18}, input, {input.size()});
        // 10 header bytes plus 8 trailer bytes make 18, so anything longer holds a deflate body
        // between them.
        ASSERT_GT(packed.size(), 18u);
        EXPECT_EQ(hex(packed.substr(0, 10)), c.header) << c.level;
        // CRC-32 cbf43926 written low byte first, then the size 9 as four little-endian bytes.
        EXPECT_EQ(hex(packed.substr(packed.size() - 8)), "26 39 f4 cb 09 00 00 00 ") << c.level;
    }
    // The empty input: its CRC-32 is 0 and so is its size.
    std::string empty = compress(codec::gzip, {9, 5, 18}, "", {1});
    // An empty deflate body still ends with the 8-byte trailer, and both its fields are zero.
    EXPECT_EQ(hex(empty.substr(empty.size() - 8)), "00 00 00 00 00 00 00 00 ");
}

TEST(compress_stream, an_arena_of_the_stated_size_holds_any_input) {
    if (built_codecs().empty()) GTEST_SKIP() << "no codec in this build";
    struct level_case {
        codec kind;
        codec_levels levels;
        std::size_t input;
    };
    // Inputs several windows long, so that every table the codec keeps
    // has been filled and every per-block buffer has been taken at its
    // largest.
    const level_case cases[] = {
        {codec::gzip, {9, 0, 0}, 300000},     {codec::gzip, {1, 0, 0}, 300000},
        {codec::brotli, {0, 0, 16}, 600000},  {codec::brotli, {0, 1, 16}, 600000},
        {codec::brotli, {0, 2, 16}, 600000},  {codec::brotli, {0, 4, 18}, 1200000},
        {codec::brotli, {0, 5, 18}, 1200000}, {codec::brotli, {0, 9, 16}, 300000},
        {codec::brotli, {0, 10, 16}, 300000}, {codec::brotli, {0, 11, 16}, 300000},
        {codec::brotli, {0, 5, 10}, 100000},
    };
    for (const level_case& c : cases) {
        if (!codegen::codec_built(c.kind)) continue;
        // A nonzero size is required: 0 would mean the levels were refused.
        std::size_t size = codegen::codec_arena_bytes(c.kind, c.levels);
        ASSERT_GT(size, 0u);
        for (const std::string& input :
             {text_bytes(c.input, 9), test::random_bytes(c.input, 10), std::string(c.input, 'a')}) {
            // The arena is exactly the stated size, with no spare bytes.
            stream_fixture f(size);
            ASSERT_TRUE(f.begin(c.kind, c.levels));
            // 2 MiB exceeds every input here (at most 1200000 bytes), so each input goes in one
            // feed call.
            ASSERT_TRUE(f.feed(input, {2 << 20}));
            ASSERT_TRUE(codegen::finish_compress(f.s))
                << codegen::codec_name(c.kind) << " " << c.levels.brotli_quality << " "
                << codegen::stream_failure_text(f.s.failure);
            // The peak use of the arena must stay within the stated size.
            EXPECT_LE(f.arena.high_water(), size);
        }
    }
}

TEST(compress_stream, an_arena_too_small_fails_the_stream_cleanly) {
    if (built_codecs().empty()) GTEST_SKIP() << "no codec in this build";
    std::string input = text_bytes(400000, 11);
    for (codec kind : built_codecs()) {
        // 9 and 11 are the top of the first two ranges the refusal test bounds.
        codec_levels levels = {9, 11, 18};
        std::size_t needed = codegen::codec_arena_bytes(kind, levels);
        // Too small to start, and (for brotli, which allocates as the input
        // comes) big enough to start but too small to go on.
        for (std::size_t size : {std::size_t{1000}, needed / 4}) {
            stream_fixture f(size);
            bool began = f.begin(kind, levels);
            if (kind == codec::brotli && size != 1000) {
                EXPECT_TRUE(began) << "the encoder starts in a quarter of its arena";
            }
            // The && stops at the first step that fails. Whether begin, feed or finish fails, the
            // same failure must be recorded.
            bool ok = began && f.feed(input, {65536}) && codegen::finish_compress(f.s);
            EXPECT_FALSE(ok) << codegen::codec_name(kind) << " " << size;
            EXPECT_EQ(f.s.failure, stream_failure::out_of_memory);
            // Allocations made before the failure must be given back to the arena.
            EXPECT_EQ(f.arena.in_use(), 0u);
            // Called after the failure as well; the expectations above were already checked before
            // it.
            codegen::abandon_compress(f.s);
        }
        // The arena serves the next stream as if nothing had happened.
        stream_fixture f(needed);
        // Exactly needed bytes, with the strongest levels here, must carry the same 400000 bytes
        // through.
        ASSERT_TRUE(f.begin(kind, levels));
        ASSERT_TRUE(f.feed(input, {65536}));
        ASSERT_TRUE(codegen::finish_compress(f.s));
        EXPECT_EQ(decompress(kind, f.written()), input);
    }
}

// The write replacement below captures nothing, so the count of writes it lets through lives in
// this global.
std::uint32_t writes_before_failure;

TEST(compress_stream, a_failed_write_fails_the_stream_with_the_systems_code) {
    if (built_codecs().empty()) GTEST_SKIP() << "no codec in this build";
    std::string input = test::random_bytes(50000, 12);
    for (codec kind : built_codecs()) {
        // 0 fails the very first write. 2 lets two writes through, so the failure comes after
        // output has reached the file.
        for (std::uint32_t allowed : {0u, 2u}) {
            // A 4096-byte output buffer on 50000 random bytes needs many writes, so the third
            // write is surely reached.
            stream_fixture f(arena_for(kind, fast_levels), 4096);
            test::scoped_api api;
            writes_before_failure = allowed;
            api->write_file = [](sys::handle, const void*, std::uint32_t count,
                                 std::uint32_t* done) {
                // Sets the system error before reporting failure, so the stream can copy that code
                // into write_error.
                if (writes_before_failure == 0) {
                    sys::api().set_last_error(sys::error_disk_full);
                    return false;
                }
                --writes_before_failure;
                *done = count;
                return true;
            };
            ASSERT_TRUE(f.begin(kind, fast_levels));
            // The && stops at the first failing call, whether the failure shows during feed or
            // only in finish.
            bool ok = f.feed(input, {8192}) && codegen::finish_compress(f.s);
            EXPECT_FALSE(ok) << codegen::codec_name(kind) << " " << allowed;
            EXPECT_EQ(f.s.failure, stream_failure::write_failed);
            EXPECT_EQ(f.s.write_error, sys::error_disk_full);
            EXPECT_EQ(f.arena.in_use(), 0u);
            // Later calls keep the first failure.
            EXPECT_FALSE(codegen::finish_compress(f.s));
            EXPECT_EQ(f.s.failure, stream_failure::write_failed);
        }
    }
}

TEST(compress_stream, levels_outside_their_ranges_are_refused) {
    // Each case lies one step outside a range: for gzip the first value at 0 and 10, for brotli
    // the second at -1 and 12 and the third at 9 and 25.
    const std::pair<codec, codec_levels> cases[] = {
        {codec::gzip, {0, 5, 18}},    {codec::gzip, {10, 5, 18}}, {codec::brotli, {6, -1, 18}},
        {codec::brotli, {6, 12, 18}}, {codec::brotli, {6, 5, 9}}, {codec::brotli, {6, 5, 25}},
    };
    for (const auto& [kind, levels] : cases) {
        if (!codegen::codec_built(kind)) continue;
        // 1 MiB is plenty, so a refusal here comes from the levels and not from memory.
        stream_fixture f(1 << 20);
        EXPECT_FALSE(f.begin(kind, levels));
        EXPECT_EQ(f.s.failure, stream_failure::bad_level);
        // codec_arena_bytes refuses the same levels by returning 0.
        EXPECT_EQ(codegen::codec_arena_bytes(kind, levels), 0u);
    }
}

TEST(compress_stream, a_codec_this_build_lacks_is_reported_as_not_built) {
    for (codec kind : {codec::gzip, codec::brotli}) {
        // Only codecs this build lacks are tested, so in a build with both the loop checks
        // nothing.
        if (codegen::codec_built(kind)) continue;
        stream_fixture f(1 << 20);
        EXPECT_FALSE(f.begin(kind, codegen::default_codec_levels));
        EXPECT_EQ(f.s.failure, stream_failure::not_built);
        EXPECT_EQ(codegen::codec_arena_bytes(kind, codegen::default_codec_levels), 0u);
    }
}

TEST(compress_stream, a_finished_stream_takes_no_more_input) {
    if (built_codecs().empty()) GTEST_SKIP() << "no codec in this build";
    for (codec kind : built_codecs()) {
        stream_fixture f(arena_for(kind, fast_levels));
        ASSERT_TRUE(f.begin(kind, fast_levels));
        // finish with no input still writes a complete empty stream.
        ASSERT_TRUE(codegen::finish_compress(f.s));
        // Once finished, both feed and a second finish return false.
        EXPECT_FALSE(codegen::feed_compress(f.s, "x", 1));
        EXPECT_FALSE(codegen::finish_compress(f.s));
        // The file decodes to the empty text, so the refused calls wrote nothing after the
        // finished stream.
        EXPECT_EQ(decompress(kind, f.written()), "");
    }
}

} // namespace
