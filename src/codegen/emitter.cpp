#include "codegen/emitter.h"

#include <cstring>

#include "codegen/content_type.h"
#include "codegen/fragments.h"
#include "codegen/http_date.h"
#include "codegen/index_text.h"
#include "codegen/label.h"
#include "codegen/text_encoding.h"
#include "codegen/value_text.h"
#include "fileio/console.h"

namespace {

// The array's opening, after the file's path named once: in a namespace of
// its own within ko_res_data (ko_res_path is a reserved name), keyed by the
// data array's name, which is unique in the run. Kept beside the data, not
// in the record's namespace, so that it costs no level of namespace nesting.
constexpr char data_opening[] = "\tnamespace ko_res_path { static const char %s[] = \"/%ls\"; }\n"
                                "\tconst uint64_t %s[%llu] =\n\t{\n\t\t";

// Every member points into the path array or into the data array, by name:
// nothing refers to the record being defined, so every compiler initialises
// the record as a constant, with no code at start-up.
constexpr char record_format[] = "%s\tconst ko_resource %s =\n\t%s{\n\t\t%sL\"%ls\",\n"
                                 "\t\t%sko_res_data::ko_res_path::%s,\n"
                                 "\t\t%sko_res_data::ko_res_path::%s + 1,\n"
                                 "\t\t%sko_res_data::ko_res_path::%s + %u,\n"
                                 "\t\t%sko_res_data::ko_res_path::%s + %u,\n"
                                 "\t\t%s%s,\n\t\t%s%s,\n\t\t%s%u,\n\t\t%s%u,\n\t\t%s%u,\n"
                                 "\t\t%sreinterpret_cast<const char *>(ko_res_data::%s),\n"
                                 "\t\t%sreinterpret_cast<const char *>(ko_res_data::%s) + %u,\n"
                                 "\t\t%s\"%s\",\n\t\t%s\"%s\",\n\t%s};\n\n";
constexpr char data_closing[] = "\n\t};\n\n";

void fail(const char* format, fmt::args list) {
    con::report(con::msg::failure, format, list);
}

// For the messages that do not name the file: in a quiet run the listing
// line that would have named it is printed first.
void fail_naming(const res_builder& b, const char16_t* path, const char* format, fmt::args list) {
    if (b.opt.quiet) con::report(con::msg::failure, " %s\n", {path});
    fail(format, list);
}

// Files that are never embedded: editor and resource-compiler leftovers.
bool skipped_name(const char* name) {
    const char* dot = std::strrchr(name, '.');
    const char* ext = dot ? dot + 1 : name + std::strlen(name);
    return std::strcmp(name, ".DS_Store") == 0 || std::strcmp(ext, "aps") == 0 ||
           std::strcmp(ext, "rc") == 0 ||
           (std::strcmp(ext, "h") == 0 && std::strncmp(name, "resource", 8) == 0);
}

bool is_output_file(const res_builder& b) {
    if (b.out.id_count == 0) return false;
    sys::file_identity id;
    if (!sys::api().get_file_identity(b.source.file.h_file, &id)) return false;
    for (std::uint32_t i = 0; i < b.out.id_count; ++i)
        if (b.out.ids[i] == id) return true;
    return false;
}

// Room kept after a name for the suffix that makes it distinct ("_" and
// up to ten digits) and its terminator.
constexpr std::size_t suffix_room = 12;

void report_rename(const char16_t* path, const char* name) {
    con::report(con::msg::progress, "renamed duplicate name [%s] to [%hs]\n", {path, name});
}

// Makes data_name (at the start of flat_name) and the record label legal
// and distinct. The record label is copied behind the data name first, as
// the label it may come from is the data name's tail. False after a
// message when the names cannot be kept apart.
bool claim_names(res_builder& b, const char16_t* path, char* data_name, char*& record_label) {
    std::size_t data_len = std::strlen(data_name);
    const char* source = b.opt.flat_labels ? b.source.label : data_name;
    std::size_t record_len = std::strlen(source);
    record_label = data_name + data_len + 1 + suffix_room;
    if (data_len + 1 + suffix_room + record_len + 1 + suffix_room > b.flat_name_cap) {
        fail("name too long to embed [%s]\n", {path});
        return false;
    }
    std::memmove(record_label, source, record_len + 1);

    bool data_renamed = false, record_renamed = false;
    long n = codegen::claim_identifier(b.ns.names, codegen::name_table::data_scope, data_name,
                                       data_len, data_len + 1 + suffix_room, &data_renamed);
    long m = n < 0 ? -1
                   : codegen::claim_identifier(
                         b.ns.names,
                         b.ns.scope_ids[b.ns.depth < namespace_state::max_levels ? b.ns.depth : 0],
                         record_label, record_len, record_len + 1 + suffix_room, &record_renamed);
    if (n < 0 || m < 0) {
        fail("too many names to keep them distinct, not embedded [%s]\n", {path});
        return false;
    }
    if (data_renamed) report_rename(path, data_name);
    if (record_renamed && (b.opt.flat_labels || std::strcmp(record_label, data_name) != 0))
        report_rename(path, record_label);
    return true;
}

std::int32_t give_up(res_builder& b) {
    b.source.file.close();
    b.source.embedding = nullptr;
    return -1;
}

// What one file was when it was opened, and what its reads have found:
// every byte they returned, and whether one of them found the end (it
// returned less than it asked for).
struct source_state {
    std::int64_t size = 0;
    std::uint64_t time = 0;
    bool time_known = false;
    std::uint64_t read_total = 0;
    bool end_seen = false;
};

// Reads the next piece of the file into read_buf: a block, but no more
// than the file has left and one byte (at least `at_least`), so that the
// read of the last piece of an unchanged file also finds its end, and a
// file that ends within a block takes one read. The result, as kept in
// read_count: bytes read, or -1.
std::int32_t read_next(res_builder& b, source_state& src, std::uint32_t at_least) {
    std::uint64_t want = std::uint64_t{b.source.remaining} + 1;
    if (want < at_least) want = at_least;
    if (want > b.read_chunk) want = b.read_chunk;
    b.source.read_count = b.source.file.read(b.read_buf, static_cast<std::uint32_t>(want));
    if (b.source.read_count >= 0) {
        src.read_total += static_cast<std::uint32_t>(b.source.read_count);
        if (static_cast<std::uint64_t>(b.source.read_count) < want) src.end_seen = true;
    }
    return b.source.read_count;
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
        std::int32_t n = b.source.file.read(b.read_buf, 1);
        if (n < 0) return after_reading::read_failed;
        if (n > 0) return after_reading::changed;
    }
    if (b.source.file.get_size() != src.size) return after_reading::changed;
    std::uint64_t time = 0;
    if (src.time_known && (b.source.file.get_time(&time) != 0 || time != src.time))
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

// Streams the file's bytes, block by block, as value text into DST.cpp.
// False after a message when a step failed.
bool stream_data(res_builder& b, const char16_t* path, source_state& src) {
    while (b.source.remaining > 0 && b.source.read_count > 0) {
        std::uint32_t count = static_cast<std::uint32_t>(b.source.read_count);
        if (count > b.source.remaining) count = b.source.remaining;
        b.source.remaining -= count;
        std::uint32_t padded = (count + 7) & ~7u;
        std::memset(b.read_buf + count, 0, padded - count);
        if (!put_block_text(b, padded / 8, b.source.remaining == 0)) return false;
        if (b.source.remaining == 0) break;
        if (read_next(b, src, 0) < 0) {
            fail_naming(b, path, "failed to read data %llu bytes remaining\n",
                        {static_cast<std::uint64_t>(b.source.remaining)});
            // The array stays closed, so what follows it still compiles.
            write_literal(b, b.out.cpp, data_closing, "failed to write data closing tag [%hs]\n");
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
        fail_naming(b, path, "failed to read data %llu bytes remaining\n",
                    {static_cast<std::uint64_t>(b.source.remaining)});
        break;
    }
    return true;
}

} // namespace

std::int32_t emit_resource(res_builder& b, const char16_t* path) {
    // 1. Open the file (h_src takes names only: a file the walk found named
    // "-", "con" or "CON" is read from the file, not the console).
    if (!b.source.file.is_open) b.source.file.open(path, sys::generic_read, sys::open_existing, 0);
    if (!b.source.file.is_open) {
        fail("cannot open SRC [%s]\n", {path});
        return -1;
    }
    // The run's own output is never embedded, whatever it is called here.
    if (is_output_file(b)) return give_up(b);

    // 2. The file's name within the path.
    b.source.name = path;
    for (const char16_t* p = path; *p; ++p)
        if (*p == u'/' || *p == u'\\') b.source.name = p + 1;

    // 3. Date texts from the last-write time (the zero time when unknown).
    source_state src;
    src.time_known = b.source.file.get_time(&src.time) == 0;
    if (!src.time_known) src.time = 0;
    codegen::make_date_texts(src.time, b.source.date_text, b.source.date_lower);

    // 4, 5. The name filter.
    if (fmt::narrow(b.flat_name, b.flat_name_cap, "%ls", {b.source.name}) < 0) {
        fail("failed to prepare flat_name to filter allowed names and extensions [%s]\n",
             {b.source.name});
        return give_up(b);
    }
    if (skipped_name(b.flat_name)) return give_up(b);

    // 6.
    if (!b.opt.quiet) con::report(con::msg::progress, " %s\n", {path});
    b.source.embedding = path;

    // 7. The size.
    std::int64_t size = b.source.file.get_size();
    if (size < 0) {
        fail_naming(b, path, "failed to get file size of h_src\n", {});
        return give_up(b);
    }
    if (size >= 0xFFFFFFFFll) {
        // The record's 32-bit sizes could not describe it.
        fail("file too large to embed [%s]\n", {path});
        return give_up(b);
    }
    b.source.size = b.source.remaining = b.source.text_size = static_cast<std::uint32_t>(size);
    src.size = size;

    // 8. The first block; its first 8 bytes are read even when the size
    // said fewer, as they are where the byte order mark is looked for.
    std::memset(b.read_buf, 0, 8);
    if (read_next(b, src, 8) < 0) {
        fail_naming(b, path, "cannot read h_src\n", {});
        return give_up(b);
    }

    // 9. Encoding from the byte order mark.
    b.source.encoding = static_cast<std::uint32_t>(codegen::detect_encoding(b.read_buf));
    b.source.bom_len = codegen::bom_length(static_cast<int>(b.source.encoding));
    if (b.source.bom_len > b.source.text_size) b.source.bom_len = b.source.text_size;
    b.source.text_size -= b.source.bom_len;
    b.source.text_units = b.source.text_size >> 1;

    // 10. Content type from the whole path, lowered in place.
    if (fmt::narrow(b.flat_name, b.flat_name_cap, "%ls", {path}) < 0) {
        fail("failed to prepare name [%s]\n", {path});
        return give_up(b);
    }
    b.source.content_type = static_cast<std::uint32_t>(codegen::detect_content_type(b.flat_name));
    if (fmt::narrow(b.flat_name, b.flat_name_cap, "%ls", {path}) < 0) {
        fail("failed to prepare name [%s]\n", {path});
        return give_up(b);
    }

    // 11. The identifiers: the data array's name, unique among the arrays,
    // and the record's, unique in its namespace; neither may be a name
    // C++ or the generated code reserves.
    b.source.label = codegen::make_label(b.flat_name);
    char* data_name = b.flat_name;
    char* record_label = nullptr;
    if (!claim_names(b, path, data_name, record_label)) return give_up(b);

    // The array's opening. An empty file still gets one value: an
    // array of no elements is not standard C++, and some compilers refuse it.
    // Nothing writes the bytes, so they are read-only data.
    std::uint64_t values = b.source.size / 8 + (b.source.size % 8 != 0);
    if (values == 0) values = 1;
    if (prepare(b, data_opening, {data_name, path, data_name, values}, fmt::escape_wide) < 0) {
        fail("failed to prepare data opening tag [%hs]\n", {data_name});
        return give_up(b);
    }
    if (!write_prepared(b, b.out.cpp, "failed to write data opening tag [%hs]\n"))
        return give_up(b);

    // 13. The values.
    if (b.source.size == 0 &&
        !write_literal(b, b.out.cpp, "0x0000000000000000", "failed to write data [%hs]\n"))
        return give_up(b);
    if (!stream_data(b, path, src)) return give_up(b);

    // 14. The array's closing.
    if (prepare(b, data_closing) < 0) {
        fail("failed to prepare data closing tag [%hs]\n", {data_name});
        return give_up(b);
    }
    if (!write_prepared(b, b.out.cpp, "failed to write data closing tag [%hs]\n"))
        return give_up(b);

    // The record. path_a is the path array plus one (past the "/"),
    // path_top_a and file_a the path plus their offsets.
    const char* in = b.ns.indent;
    auto name_offset = static_cast<std::uint32_t>(b.source.name - path);
    if (prepare(b, record_format,
                {in,
                 record_label,
                 in,
                 in,
                 b.source.name,
                 in,
                 data_name,
                 in,
                 data_name,
                 in,
                 data_name,
                 1 + b.ns.root_offset,
                 in,
                 data_name,
                 1 + name_offset,
                 in,
                 codegen::content_type_names[b.source.content_type],
                 in,
                 codegen::encoding_names[b.source.encoding],
                 in,
                 b.source.size,
                 in,
                 b.source.text_size,
                 in,
                 b.source.text_units,
                 in,
                 data_name,
                 in,
                 data_name,
                 b.source.bom_len,
                 in,
                 static_cast<const char*>(b.source.date_text),
                 in,
                 static_cast<const char*>(b.source.date_lower),
                 in},
                fmt::escape_wide) < 0) {
        fail("failed to prepare label [%hs]\n", {data_name});
        return give_up(b);
    }
    if (!write_prepared(b, b.out.records, "failed to write label [%hs]\n")) return give_up(b);

    // 16. The index entry.
    if (b.ns.index_output) {
        // Entries inside a top-level namespace are qualified from the global
        // scope: a directory named like its parent (www/www) would otherwise
        // capture the name.
        bool nested = b.ns.depth > 0;
        if (prepare_index_entry(b, nested, b.ns.path, record_label) < 0) {
            fail("failed to prepare entry in root resources [%hs]\n", {data_name});
            return give_up(b);
        }
        if (!write_prepared(b, nested ? b.out.ns_index : b.out.root_index,
                            "failed to write entry in all resources [%hs]\n"))
            return give_up(b);
        if (nested)
            b.ns.index_used = true;
        else
            b.ns.root_index_used = true;
    }

    // 17. The declaration.
    if (prepare(b, "%s\textern const ko_resource %s;\n", {in, record_label}) < 0) {
        fail("failed to prepare header label [%hs]\n", {data_name});
        return give_up(b);
    }
    if (!write_prepared(b, b.out.h, "failed to write header label [%hs]\n")) return give_up(b);

    // 18.
    b.source.file.close();
    b.source.embedding = nullptr;
    return 0;
}
