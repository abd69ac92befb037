// gzip through zlib's deflate, with every table in the stream's arena. The
// header is set explicitly (no name, no comment, time 0, operating system
// "unknown") so that the same input at the same level gives the same bytes
// on every platform. Without zlib this file is the stub that reports the
// codec as not built.
#include "codegen/codec_backends.h"

#if VORLEN_HAVE_ZLIB
#include <zlib.h>
#endif

namespace codegen {

#if VORLEN_HAVE_ZLIB

namespace {

// The window (32 KiB) and the memory level of the hash and pending buffers:
// zlib's largest window and its default memory level, which is the one its
// own gzip tool uses.
constexpr int window_bits = 15;
constexpr int memory_level = 8;
// Added to window_bits, it asks deflate for a gzip wrapper.
constexpr int gzip_wrapper = 16;
// The header's operating system field: 255 is "unknown" in RFC 1952, the
// same on every platform the tool runs on.
constexpr int os_unknown = 255;
// deflate takes at most this much input per call (its counter is 32-bit).
constexpr std::size_t max_call_input = std::size_t{1} << 30;

struct gzip_state {
    z_stream z;
    gz_header header;
};

voidpf arena_alloc(voidpf opaque, uInt items, uInt size) {
    auto* arena = static_cast<codec_arena*>(opaque);
    if (size != 0 && items > static_cast<std::size_t>(-1) / size) return Z_NULL;
    return arena->allocate(static_cast<std::size_t>(items) * size);
}

void arena_free(voidpf opaque, voidpf address) {
    static_cast<codec_arena*>(opaque)->release(address);
}

gzip_state& state_of(compress_stream& s) {
    return *static_cast<gzip_state*>(s.state);
}

// Runs deflate with the flush mode until it has taken all input (Z_NO_FLUSH)
// or ended the stream (Z_FINISH), writing each full output buffer.
bool deflate_until_done(compress_stream& s, int flush) {
    z_stream& z = state_of(s).z;
    for (;;) {
        int result = deflate(&z, flush);
        std::uint32_t filled = s.out_cap - z.avail_out;
        if (result == Z_STREAM_END) {
            s.out_used = filled;
            return true;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            s.failure = stream_failure::codec_error;
            return false;
        }
        if (z.avail_out == 0) {
            if (!drain_output(s, filled)) return false;
            z.next_out = s.out_buf;
            z.avail_out = s.out_cap;
        } else if (flush == Z_NO_FLUSH && z.avail_in == 0) {
            s.out_used = filled;
            return true;
        } else if (result == Z_BUF_ERROR) {
            // No progress with room in the buffer: the state is broken.
            s.failure = stream_failure::codec_error;
            return false;
        }
    }
}

} // namespace

const char* gzip_library_version() {
    return zlibVersion();
}

std::size_t gzip_arena_bytes(const codec_levels&) {
    // deflate takes 2^(window_bits + 2) bytes for its window and match
    // chains and 2^(memory_level + 9) for its hash and pending buffers, at
    // every level; its state, the stream's and the block headers add less
    // than 8 KiB. 16 KiB more leaves room for a zlib that keeps a little more.
    return (std::size_t{1} << (window_bits + 2)) + (std::size_t{1} << (memory_level + 9)) + 16384;
}

bool gzip_begin(compress_stream& s) {
    void* memory = s.arena->allocate(sizeof(gzip_state));
    if (memory == nullptr) {
        s.failure = stream_failure::out_of_memory;
        return false;
    }
    auto* st = static_cast<gzip_state*>(memory);
    st->z = z_stream{};
    st->z.zalloc = arena_alloc;
    st->z.zfree = arena_free;
    st->z.opaque = s.arena;
    int result = deflateInit2(&st->z, s.levels.gzip_level, Z_DEFLATED, window_bits + gzip_wrapper,
                              memory_level, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        s.failure =
            result == Z_MEM_ERROR ? stream_failure::out_of_memory : stream_failure::codec_error;
        return false;
    }
    s.state = st;
    st->header = gz_header{};
    st->header.os = os_unknown;
    if (deflateSetHeader(&st->z, &st->header) != Z_OK) {
        s.failure = stream_failure::codec_error;
        return false;
    }
    st->z.next_out = s.out_buf;
    st->z.avail_out = s.out_cap;
    return true;
}

bool gzip_feed(compress_stream& s, const unsigned char* data, std::size_t bytes) {
    z_stream& z = state_of(s).z;
    while (bytes > 0) {
        std::size_t piece = bytes < max_call_input ? bytes : max_call_input;
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(piece);
        if (!deflate_until_done(s, Z_NO_FLUSH)) return false;
        data += piece;
        bytes -= piece;
    }
    return true;
}

bool gzip_finish(compress_stream& s) {
    z_stream& z = state_of(s).z;
    z.next_in = Z_NULL;
    z.avail_in = 0;
    if (!deflate_until_done(s, Z_FINISH)) return false;
    return drain_output(s, s.out_used);
}

void gzip_end(compress_stream& s) {
    deflateEnd(&state_of(s).z);
}

#else // no zlib in this build

const char* gzip_library_version() {
    return nullptr;
}

std::size_t gzip_arena_bytes(const codec_levels&) {
    return 0;
}

bool gzip_begin(compress_stream& s) {
    s.failure = stream_failure::not_built;
    return false;
}

bool gzip_feed(compress_stream& s, const unsigned char*, std::size_t) {
    s.failure = stream_failure::not_built;
    return false;
}

bool gzip_finish(compress_stream& s) {
    s.failure = stream_failure::not_built;
    return false;
}

void gzip_end(compress_stream&) {}

#endif

} // namespace codegen
