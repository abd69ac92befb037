/*
 * Drives one compression stream through the gzip or brotli backend chosen by its kind.
 * begin_compress resets every field and starts the backend, and feed_compress and finish_compress
 * pass bytes on. Any failure, and the end of the stream, releases the backend's state and resets
 * the arena. Backends flush their output through drain_output, which counts and writes the filled
 * buffer. The first failure recorded stays the stream's reason.
 */
#include "codegen/compress_stream.h"

#include "codegen/codec_backends.h"

namespace codegen {

namespace {

// Gzip checks only its level, and brotli checks both quality and window; the other codec's fields
// are ignored.
bool levels_in_range(codec kind, const codec_levels& levels) {
    if (kind == codec::gzip)
        return levels.gzip_level >= gzip_level_min && levels.gzip_level <= gzip_level_max;
    return levels.brotli_quality >= brotli_quality_min &&
           levels.brotli_quality <= brotli_quality_max &&
           levels.brotli_window >= brotli_window_min && levels.brotli_window <= brotli_window_max;
}

// Releases the library's state and the arena; the stream is over.
void close_stream(compress_stream& s) {
    // state is nulled and active cleared, so a second call does nothing; the arena is reset only
    // when this stream had claimed it.
    if (s.state != nullptr) {
        if (s.kind == codec::gzip)
            gzip_end(s);
        else
            brotli_end(s);
        s.state = nullptr;
    }
    if (s.active) s.arena->reset();
    s.active = false;
}

bool fail(compress_stream& s, stream_failure why) {
    // The first reason wins, so fail(s, s.failure) after a backend set its own reason keeps that
    // reason.
    if (s.failure == stream_failure::none) s.failure = why;
    close_stream(s);
    return false;
}

} // namespace

std::size_t codec_arena_bytes(codec kind, const codec_levels& levels) {
    // 0 marks a codec this build lacks or levels out of range.
    if (!codec_built(kind) || !levels_in_range(kind, levels)) return 0;
    return kind == codec::gzip ? gzip_arena_bytes(levels) : brotli_arena_bytes(levels);
}

bool drain_output(compress_stream& s, std::uint32_t filled) {
    // The buffer counts as empty even when the write below fails.
    s.out_used = 0;
    if (filled == 0) return true;
    // Counted before the write, so out_bytes includes the bytes of a failed write.
    s.out_bytes += filled;
    if (s.out->write(s.out_buf, filled) < 0) {
        s.write_error = s.out->write_error;
        s.failure = stream_failure::write_failed;
        return false;
    }
    return true;
}

bool begin_compress(compress_stream& s, codec kind, const codec_levels& levels, codec_arena& arena,
                    file_handle& out, unsigned char* out_buf, std::uint32_t out_cap) {
    s.kind = kind;
    s.levels = levels;
    s.arena = &arena;
    s.out = &out;
    s.out_buf = out_buf;
    s.out_cap = out_cap;
    s.out_used = 0;
    s.in_bytes = 0;
    s.out_bytes = 0;
    s.failure = stream_failure::none;
    s.write_error = 0;
    s.active = false;
    s.finished = false;
    s.state = nullptr;
    // Every field is set before any check, so a fail here finds state null and active false: it
    // releases nothing and leaves the arena as it was.
    if (!codec_built(kind)) return fail(s, stream_failure::not_built);
    if (!levels_in_range(kind, levels)) return fail(s, stream_failure::bad_level);
    if (out_buf == nullptr || out_cap == 0) return fail(s, stream_failure::codec_error);
    arena.reset();
    // Marked active before the backend starts, so a failing start still gets the arena reset in
    // close_stream.
    s.active = true;
    bool started = kind == codec::gzip ? gzip_begin(s) : brotli_begin(s);
    if (!started) return fail(s, s.failure);
    return true;
}

bool feed_compress(compress_stream& s, const void* data, std::size_t bytes) {
    // Calls after a failure or after finish fail again, and any earlier reason is kept.
    if (!s.active || s.finished) return fail(s, stream_failure::codec_error);
    // An empty piece succeeds without reaching the backend.
    if (bytes == 0) return true;
    s.in_bytes += bytes;
    const auto* in = static_cast<const unsigned char*>(data);
    bool fed = s.kind == codec::gzip ? gzip_feed(s, in, bytes) : brotli_feed(s, in, bytes);
    if (!fed) return fail(s, s.failure);
    return true;
}

bool finish_compress(compress_stream& s) {
    if (!s.active || s.finished) return fail(s, stream_failure::codec_error);
    bool done = s.kind == codec::gzip ? gzip_finish(s) : brotli_finish(s);
    if (!done) return fail(s, s.failure);
    // Set before close_stream, so later feeds and finishes are refused.
    s.finished = true;
    close_stream(s);
    return true;
}

void abandon_compress(compress_stream& s) {
    close_stream(s);
}

// The return after the switch covers a value outside the enumeration.
const char* stream_failure_text(stream_failure f) {
    switch (f) {
    case stream_failure::none:
        return "no failure";
    case stream_failure::not_built:
        return "codec not available in this build";
    case stream_failure::bad_level:
        return "compression level out of range";
    case stream_failure::out_of_memory:
        return "codec needs more memory than its arena holds";
    case stream_failure::write_failed:
        return "failed to write the compressed data to the staging file";
    case stream_failure::codec_error:
        return "codec failed";
    }
    return "codec failed";
}

} // namespace codegen
