// brotli through the brotli library's streaming encoder, with every table
// in the stream's arena. The library ends the process when an allocation
// fails; so the allocator never returns nullptr to it: when the arena is
// full it jumps back to the call into the library that asked, and the
// stream fails there. Nothing of the library's is touched after such a
// jump: all it held is in the arena, which the caller resets. Without the
// library this file is the stub that reports the codec as not built.
#include "codegen/codec_backends.h"

#if VORLEN_HAVE_BROTLI
#include <brotli/encode.h>

#include <csetjmp>

#include "fileio/format.h"
#endif

namespace codegen {

#if VORLEN_HAVE_BROTLI

namespace {

struct brotli_state {
    BrotliEncoderState* encoder;
    codec_arena* arena;
    // Where an allocation that does not fit returns to.
    std::jmp_buf out_of_memory;
};

brotli_state& state_of(compress_stream& s) {
    return *static_cast<brotli_state*>(s.state);
}

void* arena_alloc(void* opaque, std::size_t size) {
    auto* st = static_cast<brotli_state*>(opaque);
    void* block = st->arena->allocate(size);
    if (block == nullptr) std::longjmp(st->out_of_memory, 1);
    return block;
}

void arena_free(void* opaque, void* address) {
    static_cast<brotli_state*>(opaque)->arena->release(address);
}

// Runs the encoder with the operation until it has taken all input and
// handed out all output it has (process), or ended the stream (finish),
// writing each full output buffer.
bool encode_loop(compress_stream& s, BrotliEncoderOperation op, const unsigned char* data,
                 std::size_t bytes) {
    brotli_state& st = state_of(s);
    const std::uint8_t* next_in = data;
    std::size_t avail_in = bytes;
    for (;;) {
        std::size_t avail_out = s.out_cap - s.out_used;
        std::uint8_t* next_out = s.out_buf + s.out_used;
        if (!BrotliEncoderCompressStream(st.encoder, op, &avail_in, &next_in, &avail_out, &next_out,
                                         nullptr)) {
            s.failure = stream_failure::codec_error;
            return false;
        }
        s.out_used = s.out_cap - static_cast<std::uint32_t>(avail_out);
        if (s.out_used == s.out_cap && !drain_output(s, s.out_used)) return false;
        bool more_output = BrotliEncoderHasMoreOutput(st.encoder) != 0;
        if (op == BROTLI_OPERATION_FINISH) {
            if (BrotliEncoderIsFinished(st.encoder)) return true;
        } else if (avail_in == 0 && !more_output) {
            return true;
        }
    }
}

// encode_loop below the jump target for an allocation that does not fit.
// Nothing here changes after setjmp, so nothing is lost by the jump.
bool encode_until_done(compress_stream& s, BrotliEncoderOperation op, const unsigned char* data,
                       std::size_t bytes) {
    if (setjmp(state_of(s).out_of_memory) != 0) {
        // The encoder is left as the failed allocation found it: drop it.
        s.state = nullptr;
        s.failure = stream_failure::out_of_memory;
        return false;
    }
    return encode_loop(s, op, data, bytes);
}

// The library's version as text, made once.
char version_text[40];

} // namespace

const char* brotli_library_version() {
    // The number packs major, minor and patch as 0xMMMmmmppp.
    std::uint32_t v = BrotliEncoderVersion();
    if (fmt::narrow(version_text, sizeof version_text, "%u.%u.%u",
                    {v >> 24, (v >> 12) & 0xFFFu, v & 0xFFFu}) < 0)
        return "unknown";
    return version_text;
}

std::size_t brotli_arena_bytes(const codec_levels& levels) {
    // The encoder's needs follow its quality (which tables it keeps) and
    // its window (the ring buffer and the blocks it gathers before it
    // writes one), in steps too irregular for a formula: these are the
    // most it took of an arena, in KiB, by quality and by window 10, 12,
    // ..., 24, over inputs several windows long of text, random bytes and
    // one repeated byte (quality 10 and 11 at window 24 are projected from
    // 20 and 22). An odd window takes the figure of the next even one; a
    // quarter more and 64 KiB leave room for inputs that split the arena
    // differently. The defaults, quality 10 and window 18, take 15 MiB.
    static constexpr std::uint32_t measured_kib[12][8] = {
        {22, 52, 172, 268, 652, 2188, 4236, 4236},
        {19, 56, 188, 714, 1674, 3210, 5258, 5258},
        {572, 574, 573, 856, 2008, 6616, 25048, 66008},
        {579, 579, 579, 867, 2019, 6627, 25059, 66019},
        {1756, 1909, 1898, 1891, 7453, 19591, 49725, 134392},
        {1916, 1904, 1892, 1890, 5035, 15245, 54712, 121697},
        {1916, 1902, 1891, 1883, 5997, 16877, 54455, 119008},
        {1916, 1902, 1884, 1879, 12117, 20588, 56272, 118372},
        {1916, 1902, 1884, 1877, 20268, 28518, 62805, 122964},
        {2684, 2670, 2652, 2640, 38353, 47730, 80206, 144116},
        {3024, 3048, 3144, 3528, 12552, 26648, 82219, 304504},
        {5328, 5352, 5448, 5832, 21768, 34787, 84392, 282812},
    };
    int column = (levels.brotli_window - brotli_window_min + 1) / 2;
    std::size_t kib = measured_kib[levels.brotli_quality][column];
    return (kib + kib / 4 + 64) * 1024;
}

bool brotli_begin(compress_stream& s) {
    void* memory = s.arena->allocate(sizeof(brotli_state));
    if (memory == nullptr) {
        s.failure = stream_failure::out_of_memory;
        return false;
    }
    auto* st = static_cast<brotli_state*>(memory);
    st->encoder = nullptr;
    st->arena = s.arena;
    s.state = st;
    if (setjmp(st->out_of_memory) != 0) {
        s.state = nullptr;
        s.failure = stream_failure::out_of_memory;
        return false;
    }
    st->encoder = BrotliEncoderCreateInstance(arena_alloc, arena_free, st);
    if (st->encoder == nullptr) {
        s.state = nullptr;
        s.failure = stream_failure::out_of_memory;
        return false;
    }
    auto set = [st](BrotliEncoderParameter p, int value) {
        return BrotliEncoderSetParameter(st->encoder, p, static_cast<std::uint32_t>(value)) != 0;
    };
    if (!set(BROTLI_PARAM_QUALITY, s.levels.brotli_quality) ||
        !set(BROTLI_PARAM_LGWIN, s.levels.brotli_window)) {
        s.failure = stream_failure::codec_error;
        return false;
    }
    return true;
}

bool brotli_feed(compress_stream& s, const unsigned char* data, std::size_t bytes) {
    return encode_until_done(s, BROTLI_OPERATION_PROCESS, data, bytes);
}

bool brotli_finish(compress_stream& s) {
    if (!encode_until_done(s, BROTLI_OPERATION_FINISH, nullptr, 0)) return false;
    return drain_output(s, s.out_used);
}

void brotli_end(compress_stream& s) {
    BrotliEncoderDestroyInstance(state_of(s).encoder);
}

#else // no brotli in this build

const char* brotli_library_version() {
    return nullptr;
}

std::size_t brotli_arena_bytes(const codec_levels&) {
    return 0;
}

bool brotli_begin(compress_stream& s) {
    s.failure = stream_failure::not_built;
    return false;
}

bool brotli_feed(compress_stream& s, const unsigned char*, std::size_t) {
    s.failure = stream_failure::not_built;
    return false;
}

bool brotli_finish(compress_stream& s) {
    s.failure = stream_failure::not_built;
    return false;
}

void brotli_end(compress_stream&) {}

#endif

} // namespace codegen
