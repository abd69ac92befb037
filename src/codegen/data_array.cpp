#include "codegen/data_array.h"

#include <cstring>

#include "codegen/data_object.h"
#include "codegen/fragments.h"
#include "codegen/siblings.h"
#include "codegen/value_text.h"
#include "fileio/console.h"

namespace {

// The file's path named once: in a namespace of its own within ko_res_data
// (ko_res_path is a reserved name), keyed by the data array's name, which
// is unique in the run. Kept beside the data, not in the record's
// namespace, so that it costs no level of namespace nesting.
constexpr char path_array[] = "\tnamespace ko_res_path { static const char %s[] = \"/%ls\"; }\n";

// The array's opening, behind its path.
constexpr char data_opening[] = "\tconst uint64_t %s[%llu] =\n\t{\n\t\t";
constexpr char data_closing[] = "\n\t};\n\n";

// With --data-object the array is in the object, under its symbol (the
// prefix and the array's name), declared extern "C" so that the symbol is
// the name as written on every compiler; the array's own name is a
// constant reference to it, so that the records refer to it exactly as they
// refer to an array in the text, and stay constant-initialised.
constexpr char object_array[] = "\textern \"C\" const uint64_t %s%s[%llu];\n"
                                "\tstatic constexpr const uint64_t (&%s)[%llu] = %s%s;\n\n";

void fail(const char* format, fmt::args list) {
    con::report(con::msg::failure, format, list);
}

// What the array's bytes are read from: the source, or the staging file of
// the sibling being written.
file_handle& input(res_builder& b) {
    return b.siblings.reading ? *b.siblings.reading : b.source.file;
}

enum class after_reading { unchanged, changed, read_failed };

// After the last block: is the file as it was when it was opened? Its
// reads returned its size, one found its end (a further read of one byte
// when none has), and its size and last-write time still hold. A file
// rewritten while it was read would otherwise be embedded torn.
after_reading check_unchanged(res_builder& b, source_state& src) {
    if (b.source.remaining > 0 || src.read_total != static_cast<std::uint64_t>(src.size))
        return after_reading::changed;
    if (!src.end_seen) {
        std::int32_t n = input(b).read(b.read_buf, 1);
        if (n < 0) return after_reading::read_failed;
        if (n > 0) return after_reading::changed;
    }
    if (input(b).get_size() != src.size) return after_reading::changed;
    std::uint64_t time = 0;
    if (src.time_known && (input(b).get_time(&time) != 0 || time != src.time))
        return after_reading::changed;
    return after_reading::unchanged;
}

// A block's text is made and written a piece at a time: 40 lines of values
// (128,000 bytes in, about 320 KB of text), so that the text is still in
// the processor's cache when the write copies it out. Whole lines, as the
// count of values per line runs on through the block.
constexpr std::uint32_t piece_values = 40 * codegen::values_per_line;

// Writes the value text of one block that was read into read_buf, `groups`
// values, in pieces. `file_ends`: the block holds the file's last value,
// which takes no separator; between blocks the values are separated like
// any others. False after a message when a step failed.
bool put_block_text(res_builder& b, std::uint32_t groups, bool file_ends) {
    for (std::uint32_t at = 0; at < groups; at += piece_values) {
        std::uint32_t n = groups - at < piece_values ? groups - at : piece_values;
        bool block_ends = at + n == groups;
        // Room for the line break that follows a piece ending inside the
        // block, and for the terminator.
        char* end = codegen::write_value_text(b.read_buf + std::size_t{at} * 8, n, b.opt.big_endian,
                                              b.out_buf, b.out_end - codegen::line_break_extra - 1);
        if (!end || end == b.out_buf) {
            b.prepared = -1;
            fail("failed to prepare data [%hs]\n", {static_cast<const char*>(b.out_buf)});
            return false;
        }
        if (!block_ends) {
            // The piece's last value ends a line and more values follow:
            // its ", " becomes ",\n\t\t".
            end[-1] = '\n';
            *end++ = '\t';
            *end++ = '\t';
        } else if (file_ends) {
            end -= 2;
        }
        // Ended like a prepared fragment, so that a failure message shows
        // this text and not what an earlier, longer one left behind it.
        *end = '\0';
        b.prepared = static_cast<std::int32_t>(end - b.out_buf);
        if (!write_prepared(b, b.out.cpp, "failed to write data [%hs]\n")) return false;
    }
    return true;
}

// Puts the first count bytes of read_buf into the array: as value text
// into DST.cpp, or as they are into the object.
bool put_block(res_builder& b, std::uint32_t count) {
    feed_siblings(b, b.read_buf, count);
    if (b.opt.data_object) return append_object_bytes(b, b.read_buf, count);
    std::uint32_t padded = (count + 7) & ~7u;
    std::memset(b.read_buf + count, 0, padded - count);
    return put_block_text(b, padded / 8, b.source.remaining == 0);
}

// Ends the array: its closing in DST.cpp, or in the object, where it is
// filled up to the size the record gives when the file shrank. False after
// a message when a step failed.
bool close_array(res_builder& b, const char* data_name) {
    if (b.opt.data_object) return end_object_array(b, b.source.size);
    if (prepare(b, data_closing) < 0) {
        fail("failed to prepare data closing tag [%hs]\n", {data_name});
        return false;
    }
    return write_prepared(b, b.out.cpp, "failed to write data closing tag [%hs]\n");
}

// Streams the file's bytes, block by block, into the array. False after a
// message when a step failed.
bool stream_data(res_builder& b, const char16_t* path, const char* data_name, source_state& src) {
    while (b.source.remaining > 0 && b.source.read_count > 0) {
        std::uint32_t count = static_cast<std::uint32_t>(b.source.read_count);
        if (count > b.source.remaining) count = b.source.remaining;
        b.source.remaining -= count;
        if (!put_block(b, count)) return false;
        if (b.source.remaining == 0) break;
        if (read_next(b, src, 0) < 0) {
            source_failed(b, path, "failed to read data %llu bytes remaining\n",
                          {static_cast<std::uint64_t>(b.source.remaining)});
            // The array stays closed, so what follows it still compiles.
            close_array(b, data_name);
            return false;
        }
    }
    switch (check_unchanged(b, src)) {
    case after_reading::unchanged:
        break;
    case after_reading::changed:
        // The array keeps the values written and stays closed, so the pair
        // compiles; the run is marked failed.
        fail("source changed while reading [%s]\n", {path});
        break;
    case after_reading::read_failed:
        source_failed(b, path, "failed to read data %llu bytes remaining\n",
                      {static_cast<std::uint64_t>(b.source.remaining)});
        break;
    }
    return true;
}

} // namespace

std::int32_t read_next(res_builder& b, source_state& src, std::uint32_t at_least) {
    std::uint64_t want = std::uint64_t{b.source.remaining} + 1;
    if (want < at_least) want = at_least;
    if (want > b.read_chunk) want = b.read_chunk;
    b.source.read_count = input(b).read(b.read_buf, static_cast<std::uint32_t>(want));
    if (b.source.read_count >= 0) {
        src.read_total += static_cast<std::uint32_t>(b.source.read_count);
        if (static_cast<std::uint64_t>(b.source.read_count) < want) src.end_seen = true;
    }
    return b.source.read_count;
}

bool emit_data_array(res_builder& b, const char16_t* path, const char* data_name,
                     source_state& src) {
    // An empty file still gets one value: an array of no elements is not
    // standard C++, and some compilers refuse it. Nothing writes the bytes,
    // so they are read-only data.
    std::uint64_t values = b.source.size / 8 + (b.source.size % 8 != 0);
    if (values == 0) values = 1;
    b.prepared = 0;
    bool prepared = prepare_more(b, path_array, {data_name, path}, fmt::escape_wide) &&
                    (b.opt.data_object
                         ? prepare_more(b, object_array,
                                        {static_cast<const char*>(b.out.symbol_prefix), data_name,
                                         values, data_name, values,
                                         static_cast<const char*>(b.out.symbol_prefix), data_name})
                         : prepare_more(b, data_opening, {data_name, values}));
    if (!prepared) {
        fail("failed to prepare data opening tag [%hs]\n", {data_name});
        return false;
    }
    if (!write_prepared(b, b.out.cpp, "failed to write data opening tag [%hs]\n")) return false;
    if (b.opt.data_object && !begin_object_array(b, data_name)) return false;
    if (b.source.size == 0 && !b.opt.data_object &&
        !write_literal(b, b.out.cpp, "0x0000000000000000", "failed to write data [%hs]\n"))
        return false;
    if (!stream_data(b, path, data_name, src)) return false;
    return close_array(b, data_name);
}
