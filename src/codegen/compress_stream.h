// Streaming compression of one embedded file into a staging file. The
// caller begins a stream, feeds it the file's bytes in pieces of any size
// (the same blocks it turns into value text), and finishes it; the
// compressed bytes collect in a fixed output buffer of the caller's and go
// to the staging file each time it fills. The codec's tables live in a
// codec_arena reset for every stream, so memory stays the same whatever the
// file's size and nothing is allocated per file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codegen/codec_list.h"
#include "fileio/file_handle.h"
#include "memory/codec_arena.h"

namespace codegen {

// The levels the codecs run at.
struct codec_levels {
    int gzip_level;     // deflate level, gzip_level_min to gzip_level_max
    int brotli_quality; // brotli_quality_min to brotli_quality_max
    int brotli_window;  // a window of 2^brotli_window bytes
};

inline constexpr int gzip_level_min = 1;
inline constexpr int gzip_level_max = 9;
inline constexpr int brotli_quality_min = 0;
inline constexpr int brotli_quality_max = 11;
inline constexpr int brotli_window_min = 10;
inline constexpr int brotli_window_max = 24;

// The defaults: gzip's strongest level, brotli quality 10 and a window of
// 256 KiB, chosen from the tool's run over a synthetic front end of 4 MB
// (bench/precompress, doc/performance.md). Gzip 9 costs 0.45 s for 3.4 MB
// of text where 6 costs 0.27 s, and serves 1.5% fewer bytes. Brotli 10
// takes 2.2 s and an arena of 15 MiB; brotli 11 serves 1.3% fewer bytes
// for 5.2 s and 27 MiB, too much for a tool that runs in every build;
// brotli 9 takes 0.34 s and serves 5% more. A window of 4 MiB gains under
// 0.1%. Every level is an option.
inline constexpr codec_levels default_codec_levels = {9, 10, 18};

// Why a stream stopped early.
enum class stream_failure : std::uint8_t {
    none,
    not_built,     // this build has no library for the codec
    bad_level,     // a level or window outside its range
    out_of_memory, // the codec asked for more than the arena holds
    write_failed,  // the staging file took fewer bytes than given
    codec_error,   // the library refused the input or its state
};

// One stream. Fill it with begin_compress; the fields after that are for
// reading.
struct compress_stream {
    codec kind;
    codec_levels levels;
    codec_arena* arena;
    file_handle* out;
    unsigned char* out_buf;
    std::uint32_t out_cap;
    // Bytes of out_buf filled and not yet written.
    std::uint32_t out_used;
    // Bytes fed, and compressed bytes produced (written or still in
    // out_buf).
    std::uint64_t in_bytes;
    std::uint64_t out_bytes;
    stream_failure failure;
    // The system's error code of a failed write (write_failed).
    std::uint32_t write_error;
    bool active;
    bool finished;
    // The library's state, inside the arena.
    void* state;
};

// The arena a codec needs at these levels, for any input: what the caller
// sets aside at start for the codecs it will run (the largest of them, as
// streams run one at a time).
std::size_t codec_arena_bytes(codec kind, const codec_levels& levels);

// Starts a stream of the codec at the levels, with the arena reset for it,
// writing to out through out_buf (out_cap bytes, at least 1). False with
// failure set when it cannot start; the arena is then free again.
bool begin_compress(compress_stream& s, codec kind, const codec_levels& levels, codec_arena& arena,
                    file_handle& out, unsigned char* out_buf, std::uint32_t out_cap);
// Compresses the next bytes bytes of the input. False with failure set when
// the stream failed now or before; a failed stream has given its arena back.
bool feed_compress(compress_stream& s, const void* data, std::size_t bytes);
// Ends the input, writes every compressed byte still held to out and gives
// the arena back. True when the whole stream is in out: out_bytes is then
// its size.
bool finish_compress(compress_stream& s);
// Drops a stream that is not wanted any more (or failed); safe at any point
// and more than once.
void abandon_compress(compress_stream& s);

// What a failure means, for the message that skips the sibling: lower case,
// without a line break.
const char* stream_failure_text(stream_failure f);

} // namespace codegen
