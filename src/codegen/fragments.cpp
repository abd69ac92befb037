/*
 * Formats generated text into the shared out_buf, keeping its length in b.prepared and each
 * write's result in b.written, and writes it or a literal to a file_handle. prepare starts a
 * fragment, prepare_more appends to it, and write_prepared or put_prepared must follow, since they
 * write exactly b.prepared bytes of out_buf. Every failed write, read or seek goes through
 * output_failed, which prints the message and the system's reason and sets b.out.failed.
 * copy_staging streams one file into another through out_buf, so it overwrites any prepared text.
 */
#include "codegen/fragments.h"

#include <cstring>

#include "codegen/target_names.h"
#include "fileio/console.h"

namespace {

// Every message from this file goes out with the failure kind.
void fail(const char* format, fmt::args list = {}) {
    con::report(con::msg::failure, format, list);
}

} // namespace

std::int32_t prepare(res_builder& b, const char* format, fmt::args list, unsigned opts) {
    b.prepared = fmt::narrow(b.out_buf, b.out_cap, format, list, opts);
    return b.prepared;
}

bool prepare_more(res_builder& b, const char* format, fmt::args list, unsigned opts) {
    // Once a prepare or an append has failed, b.prepared stays -1 and every later append is
    // refused, so a chain of appends can be checked once at its end.
    if (b.prepared < 0) return false;
    auto at = static_cast<std::uint32_t>(b.prepared);
    int n = fmt::narrow(b.out_buf + at, b.out_cap - at, format, list, opts);
    b.prepared = n < 0 ? -1 : b.prepared + n;
    return n >= 0;
}

bool put_prepared(res_builder& b, file_handle& f) {
    b.written = f.write(b.out_buf, static_cast<std::uint32_t>(b.prepared));
    // A negative write result is below any prepared length, so a failed write is false here too.
    return b.written >= b.prepared;
}

bool emit_fragment(res_builder& b, file_handle& f, const char* format, fmt::args list,
                   const char* prepare_failed, const char* write_failed) {
    if (prepare(b, format, list) < 0) {
        // The message shows the format text, as out_buf holds no usable fragment after a failed
        // prepare.
        fail(prepare_failed, {format});
        return false;
    }
    return write_prepared(b, f, write_failed);
}

bool put_literal(res_builder& b, file_handle& f, const char* text) {
    auto n = static_cast<std::uint32_t>(std::strlen(text));
    b.written = f.write(text, n);
    // The sign is checked before the cast, because -1 cast to unsigned would pass the length test.
    return b.written >= 0 && static_cast<std::uint32_t>(b.written) >= n;
}

const char* excerpt(const char* text) {
    constexpr std::size_t shown = 60;
    // 60 characters, "...", and the terminator make 64; the pointer stays good only until the next
    // call refills this buffer.
    static char cut[shown + 4];
    std::size_t n = 0;
    // At most 61 characters are scanned; finding a 61st means there is more than 60 to cut.
    while (n <= shown && text[n])
        ++n;
    if (n <= shown) return text;
    std::memcpy(cut, text, shown);
    std::memcpy(cut + shown, "...", 4);
    return cut;
}

void output_failed(res_builder& b, const file_handle& f, std::uint32_t code,
                   const char16_t* operation, const char* format, fmt::args list) {
    // A quiet run lists no files, so the file being embedded is named before the step's message.
    if (b.opt.quiet && b.source.embedding) fail(" %s\n", {b.source.embedding});
    fail(format, list);
    char16_t caption[512];
    make_caption(caption, operation, output_name(b, f));
    con::print_error(code, caption);
    b.out.failed = true;
}

void source_failed(const res_builder& b, const char16_t* path, const char* format, fmt::args list) {
    if (b.opt.quiet) fail(" %s\n", {path});
    fail(format, list);
}

bool write_prepared(res_builder& b, file_handle& f, const char* write_failed) {
    if (put_prepared(b, f)) return true;
    output_failed(b, f, f.write_error, u"write", write_failed, {excerpt(b.out_buf)});
    return false;
}

bool write_literal(res_builder& b, file_handle& f, const char* text, const char* write_failed) {
    if (put_literal(b, f, text)) return true;
    output_failed(b, f, f.write_error, u"write", write_failed, {excerpt(text)});
    return false;
}

bool copy_staging(res_builder& b, file_handle& r_src, file_handle& r_dst) {
    std::uint32_t code = r_src.seek(sys::seek_begin);
    if (code != 0) {
        output_failed(b, r_src, code, u"seek", "r_src.seek()  %i\n", {code});
        return false;
    }
    for (;;) {
        // Reading goes on until read returns 0, at the end of r_src; any fragment prepared in
        // out_buf is overwritten.
        std::int32_t n = r_src.read(b.out_buf, b.out_cap);
        if (n == 0) return true;
        if (n < 0) {
            output_failed(b, r_src, r_src.last_error, u"read", "r_src.read()  %i\n",
                          {r_src.last_error});
            return false;
        }
        if (r_dst.write(b.out_buf, static_cast<std::uint32_t>(n)) < 0) {
            output_failed(b, r_dst, r_dst.write_error, u"write", "r_dst.write()  %i\n",
                          {r_dst.write_error});
            return false;
        }
    }
}
