#include "codegen/data_object.h"

#include <cstring>

#include "codegen/fragments.h"
#include "fileio/console.h"

namespace {

constexpr char symbol_lead[] = "vorlen_";
constexpr std::size_t max_stem = 64;
// The lead, the stem, the closing '_' and the terminator.
static_assert(sizeof symbol_lead - 1 + max_stem + 2 <= symbol_prefix_room);

bool is_alphanumeric(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Reports the writer's failure once: a failed write of the object or its
// staging file like any failed write of the output (the file and the
// system's reason); a limit of the format with the writer's own message.
// Either way the run's output has failed and no target is replaced.
void writer_failed(res_builder& b) {
    const codegen::object_writer& w = b.out.writer;
    const char* format = codegen::object_format_name(w.format);
    auto code = static_cast<std::uint32_t>(w.error_value);
    switch (w.error) {
    case codegen::object_error::none:
        return;
    case codegen::object_error::write_failed:
        output_failed(b, b.out.object, code, u"write", "failed to write data object [%hs]\n",
                      {format});
        return;
    case codegen::object_error::staging_failed:
        output_failed(b, b.out.arrays, code, u"write",
                      "failed to stage the arrays of the data object [%hs]\n", {format});
        return;
    default:
        if (b.opt.quiet && b.source.embedding)
            con::report(con::msg::failure, " %s\n", {b.source.embedding});
        codegen::report_object_error(w);
        b.out.failed = true;
        return;
    }
}

bool writer_ok(res_builder& b, codegen::object_error e) {
    if (e == codegen::object_error::none) return true;
    writer_failed(b);
    return false;
}

} // namespace

std::size_t make_symbol_prefix(const char16_t* target, char* out) {
    const char16_t* name = target;
    for (const char16_t* p = target; *p; ++p)
        if (*p == u'/' || *p == u'\\') name = p + 1;
    // The name ends at its last '.', or at its terminator.
    const char16_t* end = name;
    while (*end)
        ++end;
    for (const char16_t* p = end; p > name;)
        if (*--p == u'.') {
            end = p;
            break;
        }

    std::size_t n = sizeof symbol_lead - 1;
    std::memcpy(out, symbol_lead, n);
    const std::size_t stem_start = n;
    bool gap = false;
    for (const char16_t* p = name; p < end; ++p) {
        if (!is_alphanumeric(*p)) {
            gap = n > stem_start;
            continue;
        }
        std::size_t need = gap ? 2 : 1;
        if (n - stem_start + need > max_stem) break;
        if (gap) out[n++] = '_';
        gap = false;
        out[n++] = static_cast<char>(*p);
    }
    if (n > stem_start) out[n++] = '_';
    out[n] = '\0';
    return n;
}

output_target data_object_target(res_builder& b) {
    codegen::object_format f = b.opt.object_format;
    return {&b.out.object,
            codegen::object_file_suffix(f) + 1,
            codegen::is_elf(f) ? "DST.o" : "DST.obj",
            false,
            false,
            0,
            true};
}

bool begin_data_object(res_builder& b) {
    make_symbol_prefix(b.out.target, b.out.symbol_prefix);
    return writer_ok(b, codegen::begin_object(b.out.writer, b.opt.object_format, b.out.object,
                                              b.out.arrays, b.object_work,
                                              res_builder::object_work_bytes));
}

bool begin_object_array(res_builder& b, const char* data_name) {
    // The symbol is made in the out buffer: the writer keeps its own copy.
    if (fmt::narrow(b.out_buf, b.out_cap, "%s%s",
                    {static_cast<const char*>(b.out.symbol_prefix), data_name}) < 0) {
        con::report(con::msg::failure, "failed to prepare data object symbol [%hs]\n", {data_name});
        // DST.cpp already declares the array: the output is not whole.
        b.out.failed = true;
        return false;
    }
    return writer_ok(b, codegen::begin_array(b.out.writer, b.out_buf));
}

bool append_object_bytes(res_builder& b, const unsigned char* data, std::uint32_t count) {
    return writer_ok(b, codegen::append_array_bytes(b.out.writer, data, count));
}

bool end_object_array(res_builder& b, std::uint64_t bytes) {
    codegen::object_writer& w = b.out.writer;
    if (w.array_size < bytes) {
        std::uint64_t missing = bytes - w.array_size;
        std::memset(b.read_buf, 0, missing < b.read_chunk ? missing : b.read_chunk);
        while (missing > 0) {
            auto n = static_cast<std::uint32_t>(missing < b.read_chunk ? missing : b.read_chunk);
            if (!append_object_bytes(b, b.read_buf, n)) return false;
            missing -= n;
        }
    }
    return writer_ok(b, codegen::end_array(w));
}

bool finish_data_object(res_builder& b) {
    return writer_ok(b, codegen::finish_object(b.out.writer));
}
