#include "codegen/siblings.h"

#include "codegen/codec_list.h"
#include "codegen/compress_stream.h"
#include "codegen/emitter.h"
#include "codegen/sibling_choice.h"
#include "codegen/text_encoding.h"
#include "fileio/console.h"

namespace {

using codegen::codec;

constexpr char not_made[] = "sibling not made, %hs [%s%hs]\n";

bool asked_for(const res_builder& b, codec c) {
    return (b.opt.precompress & codegen::codec_bit(c)) != 0;
}

file_handle& staging_of(res_builder& b, codec c) {
    return c == codec::gzip ? b.out.gzip_stage : b.out.br_stage;
}

// Reports that the sibling of path for codec c is left out, and why: the
// run then ends as failed, as something asked for did not happen.
void report_not_made(const char16_t* path, codec c, const char* why) {
    con::report(con::msg::failure, not_made, {why, path, codegen::codec_suffix(c)});
}

void stop_stream(res_builder& b, int i) {
    codegen::abandon_compress(b.siblings.streams[i]);
    b.siblings.running[i] = false;
}

// The staging file emptied for the next stream. False when it cannot be.
bool empty_staging(file_handle& f) {
    return f.seek(sys::seek_begin) == 0 && f.set_eof() == 0;
}

// True when a file is there under the sibling's path: the user's own,
// which the sibling must not shadow.
bool name_taken(const char16_t* sibling_path) {
    file_handle probe;
    probe.silent = true;
    probe.names_only = true;
    probe.open(sibling_path, sys::generic_read, sys::open_existing, 0);
    return probe.is_open;
}

// Embeds the finished stream of codec c as the resource at sibling_path,
// reading its bytes back from the staging file. False after a message.
bool embed_sibling(res_builder& b, const char16_t* sibling_path, codec c) {
    const codegen::compress_stream& s = b.siblings.streams[static_cast<int>(c)];
    file_handle& staging = staging_of(b, c);
    if (staging.seek(sys::seek_begin) != 0) {
        report_not_made(sibling_path, c, "cannot read back its staging file");
        return false;
    }
    if (!b.opt.quiet) con::report(con::msg::progress, " %s\n", {sibling_path});
    b.source.embedding = sibling_path;
    source_state src;
    src.size = static_cast<std::int64_t>(s.out_bytes);
    b.source.size = b.source.remaining = static_cast<std::uint32_t>(s.out_bytes);
    // Compressed bytes are no text, whatever they begin with.
    take_encoding(b, codegen::encoding_ansi);
    b.siblings.reading = &staging;
    bool ok = read_first_block(b, sibling_path, src) && take_content_type(b, sibling_path) &&
              emit_named_resource(b, sibling_path, src);
    b.siblings.reading = nullptr;
    return ok;
}

} // namespace

bool begin_siblings(res_builder& b) {
    if (b.opt.precompress == 0) return true;
    sibling_state& st = b.siblings;
    std::size_t arena_bytes[codegen::codec_count] = {};
    std::size_t total = 0;
    for (int i = 0; i < codegen::codec_count; ++i) {
        auto c = static_cast<codec>(i);
        if (!asked_for(b, c)) continue;
        arena_bytes[i] = codegen::codec_arena_bytes(c, b.opt.levels);
        total += arena_bytes[i] + sibling_state::stream_buffer_bytes;
    }
    st.memory = sys::api().heap_alloc(total);
    if (st.memory == nullptr) {
        con::report(con::msg::failure, "cannot allocate memory for the codecs [%llu bytes]\n",
                    {static_cast<unsigned long long>(total)});
        return false;
    }
    st.memory_bytes = total;
    auto* at = static_cast<unsigned char*>(st.memory);
    for (int i = 0; i < codegen::codec_count; ++i) {
        if (!asked_for(b, static_cast<codec>(i))) continue;
        st.buffers[i] = at;
        at += sibling_state::stream_buffer_bytes;
        st.arenas[i].attach(at, arena_bytes[i]);
        at += arena_bytes[i];
    }
    return true;
}

void start_siblings(res_builder& b, const char16_t* path) {
    if (b.opt.precompress == 0 ||
        codegen::is_already_compressed(static_cast<int>(b.source.content_type)))
        return;
    sibling_state& st = b.siblings;
    for (int i = 0; i < codegen::codec_count; ++i) {
        auto c = static_cast<codec>(i);
        if (!asked_for(b, c)) continue;
        file_handle& staging = staging_of(b, c);
        if (!empty_staging(staging)) {
            report_not_made(path, c, "cannot empty its staging file");
            continue;
        }
        st.running[i] =
            codegen::begin_compress(st.streams[i], c, b.opt.levels, st.arenas[i], staging,
                                    st.buffers[i], sibling_state::stream_buffer_bytes);
        if (!st.running[i])
            report_not_made(path, c, codegen::stream_failure_text(st.streams[i].failure));
    }
}

void feed_siblings(res_builder& b, const unsigned char* data, std::uint32_t count) {
    if (b.siblings.reading) return;
    for (int i = 0; i < codegen::codec_count; ++i) {
        if (!b.siblings.running[i]) continue;
        if (codegen::feed_compress(b.siblings.streams[i], data, count)) continue;
        report_not_made(b.source.embedding, static_cast<codec>(i),
                        codegen::stream_failure_text(b.siblings.streams[i].failure));
        stop_stream(b, i);
    }
}

void stop_siblings(res_builder& b) {
    for (int i = 0; i < codegen::codec_count; ++i)
        if (b.siblings.running[i]) stop_stream(b, i);
}

bool emit_siblings(res_builder& b, const char16_t* path) {
    // The sibling's path is the original's with the suffix behind it, made
    // in the walker's path buffer, which is restored before returning.
    std::uint32_t length = 0;
    while (path[length])
        ++length;
    bool fits = length + 4 <= res_builder::wide_buffer_units;
    if (path != b.path && fits)
        for (std::uint32_t i = 0; i <= length; ++i)
            b.path[i] = path[i];
    // Every stream ends before the first sibling is written: a sibling's
    // bytes go through the same blocks as a file's, and must not reach
    // another codec's stream.
    bool ok = true;
    bool finished[codegen::codec_count] = {};
    for (int i = 0; i < codegen::codec_count; ++i) {
        if (!b.siblings.running[i]) continue;
        b.siblings.running[i] = false;
        codegen::compress_stream& s = b.siblings.streams[i];
        finished[i] = codegen::finish_compress(s);
        if (!finished[i]) {
            report_not_made(path, static_cast<codec>(i), codegen::stream_failure_text(s.failure));
            ok = false;
        }
    }
    for (int i = 0; i < codegen::codec_count && !b.out.failed; ++i) {
        const codegen::compress_stream& s = b.siblings.streams[i];
        if (!finished[i] || !codegen::sibling_worth_keeping(s.in_bytes, s.out_bytes)) continue;
        auto c = static_cast<codec>(i);
        const char* suffix = codegen::codec_suffix(c);
        if (!fits) {
            report_not_made(path, c, "name too long");
            ok = false;
            continue;
        }
        for (std::uint32_t k = 0; k < 4; ++k)
            b.path[length + k] = static_cast<char16_t>(suffix[k]);
        if (name_taken(b.path)) {
            if (!b.opt.quiet)
                con::report(con::msg::progress, " %s  (not made: a file of this name exists)\n",
                            {static_cast<const char16_t*>(b.path)});
        } else if (!embed_sibling(b, b.path, c)) {
            ok = false;
        }
        b.path[length] = 0;
    }
    stop_siblings(b);
    return ok;
}
