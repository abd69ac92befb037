#include "codegen/emitter.h"

#include <cstring>

#include "codegen/content_type.h"
#include "codegen/data_array.h"
#include "codegen/depfile.h"
#include "codegen/fragments.h"
#include "codegen/http_date.h"
#include "codegen/index_text.h"
#include "codegen/label.h"
#include "codegen/siblings.h"
#include "codegen/text_encoding.h"
#include "fileio/console.h"

namespace {

constexpr char declaration[] = "%s\textern const ko_resource %s;\n";

void fail(const char* format, fmt::args list) {
    con::report(con::msg::failure, format, list);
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

// Makes data_name (at the start of flat_name) and the record label legal
// and distinct. The record label is copied behind the data name first, as
// the label it may come from is the data name's tail. False after a
// message when the names cannot be kept apart.
bool claim_names(res_builder& b, const char16_t* path, char* data_name, char*& record_label) {
    std::size_t data_len = std::strlen(data_name);
    const char* source = b.opt.flat_labels ? b.source.label : data_name;
    std::size_t record_len = std::strlen(source);
    record_label = data_name + data_len + 1 + suffix_room;
    // With --data-object the data array's name, behind the symbol prefix,
    // is a symbol of the object, whose names have a limit of their own.
    bool symbol_too_long =
        b.opt.data_object &&
        std::strlen(b.out.symbol_prefix) + data_len + suffix_room > codegen::max_object_name;
    if (data_len + 1 + suffix_room + record_len + 1 + suffix_room > b.flat_name_cap ||
        symbol_too_long) {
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
    if (data_renamed) codegen::report_rename(path, data_name);
    if (record_renamed && (b.opt.flat_labels || std::strcmp(record_label, data_name) != 0))
        codegen::report_rename(path, record_label);
    return true;
}

std::int32_t give_up(res_builder& b) {
    stop_siblings(b);
    b.source.file.close();
    b.source.embedding = nullptr;
    return -1;
}

// Opens the file (it takes names only: a file the walk found named "-",
// "con" or "CON" is read from the file, not the console).
bool open_source(res_builder& b, const char16_t* path) {
    if (!b.source.file.is_open) b.source.file.open(path, sys::generic_read, sys::open_existing, 0);
    if (b.source.file.is_open) return true;
    // Once it can be read, the output changes.
    add_dependency(b, path);
    fail("cannot open SRC [%s]\n", {path});
    return false;
}

// The file's name within its path, and the date texts of its last-write
// time (the zero time when it is unknown), no later than the clamp's date
// when there is one. The time itself is kept as read, to see the file
// change.
void take_name_and_date(res_builder& b, const char16_t* path, source_state& src) {
    b.source.name = path;
    for (const char16_t* p = path; *p; ++p)
        if (*p == u'/' || *p == u'\\') b.source.name = p + 1;
    src.time_known = b.source.file.get_time(&src.time) == 0;
    if (!src.time_known) src.time = 0;
    std::uint64_t date = src.time;
    if (b.opt.clamp_dates) date = codegen::clamp_file_time(date, b.opt.clamp_time);
    codegen::make_date_texts(date, b.source.date_text, b.source.date_lower);
}

// True when the file's name keeps it out of the output; also after a
// message when the name cannot be looked at.
bool left_out_by_name(res_builder& b) {
    if (fmt::narrow(b.flat_name, b.flat_name_cap, "%ls", {b.source.name}) < 0) {
        fail("failed to prepare flat_name to filter allowed names and extensions [%s]\n",
             {b.source.name});
        return true;
    }
    return skipped_name(b.flat_name);
}

// The file's size, which the record's 32-bit sizes must describe. False
// after a message.
bool take_size(res_builder& b, const char16_t* path, source_state& src) {
    std::int64_t size = b.source.file.get_size();
    if (size < 0) {
        source_failed(b, path, "failed to get file size of h_src\n", {});
        return false;
    }
    if (size >= 0xFFFFFFFFll) {
        fail("file too large to embed [%s]\n", {path});
        return false;
    }
    b.source.size = b.source.remaining = static_cast<std::uint32_t>(size);
    src.size = size;
    return true;
}

// One member line of the record, indented to the record's depth.
bool add_member(res_builder& b, const char* format, fmt::args list) {
    return prepare_more(b, "\t\t%s", {static_cast<const char*>(b.ns.indent)}) &&
           prepare_more(b, format, list, fmt::escape_wide) && prepare_more(b, ",\n");
}

// The record, into the records file. Every member points into the path
// array or into the data array, by name: nothing refers to the record
// being defined, so every compiler initialises the record as a constant,
// with no code at start-up. The path members point past the "/" that
// begins the path array, then past the path of the top-level directory,
// then at the file's own name.
bool emit_record(res_builder& b, const char16_t* path, const char* data_name,
                 const char* record_label) {
    const char* in = b.ns.indent;
    auto name_offset = static_cast<std::uint32_t>(b.source.name - path);
    b.prepared = 0;
    bool ok =
        prepare_more(b, "%s\tconst ko_resource %s =\n\t%s{\n", {in, record_label, in}) &&
        add_member(b, "L\"%ls\"", {b.source.name}) &&
        add_member(b, "ko_res_data::ko_res_path::%s", {data_name}) &&
        add_member(b, "ko_res_data::ko_res_path::%s + 1", {data_name}) &&
        add_member(b, "ko_res_data::ko_res_path::%s + %u", {data_name, 1 + b.ns.root_offset}) &&
        add_member(b, "ko_res_data::ko_res_path::%s + %u", {data_name, 1 + name_offset}) &&
        add_member(b, "%s", {codegen::content_type_names[b.source.content_type]}) &&
        add_member(b, "%s", {codegen::encoding_names[b.source.encoding]}) &&
        add_member(b, "%u", {b.source.size}) && add_member(b, "%u", {b.source.text_size}) &&
        add_member(b, "%u", {b.source.text_units}) &&
        add_member(b, "reinterpret_cast<const char *>(ko_res_data::%s)", {data_name}) &&
        add_member(b, "reinterpret_cast<const char *>(ko_res_data::%s) + %u",
                   {data_name, b.source.bom_len}) &&
        add_member(b, "\"%s\"", {static_cast<const char*>(b.source.date_text)}) &&
        add_member(b, "\"%s\"", {static_cast<const char*>(b.source.date_lower)}) &&
        prepare_more(b, "\t%s};\n\n", {in});
    if (!ok) {
        fail("failed to prepare label [%hs]\n", {data_name});
        return false;
    }
    return write_prepared(b, b.out.records, "failed to write label [%hs]\n");
}

// The record's entry in the index of its top-level namespace, or in the
// root index for a file at the root. None in append mode.
bool emit_index_entry(res_builder& b, const char* data_name, const char* record_label) {
    if (!b.ns.index_output) return true;
    bool nested = b.ns.depth > 0;
    if (prepare_index_entry(b, nested, b.ns.path, record_label) < 0) {
        fail("failed to prepare entry in root resources [%hs]\n", {data_name});
        return false;
    }
    if (!write_prepared(b, nested ? b.out.ns_index : b.out.root_index,
                        "failed to write entry in all resources [%hs]\n"))
        return false;
    if (nested)
        b.ns.index_used = true;
    else
        b.ns.root_index_used = true;
    return true;
}

// The record's declaration in DST.h.
bool emit_declaration(res_builder& b, const char* data_name, const char* record_label) {
    if (prepare(b, declaration, {static_cast<const char*>(b.ns.indent), record_label}) < 0) {
        fail("failed to prepare header label [%hs]\n", {data_name});
        return false;
    }
    return write_prepared(b, b.out.h, "failed to write header label [%hs]\n");
}

} // namespace

bool read_first_block(res_builder& b, const char16_t* path, source_state& src) {
    std::memset(b.read_buf, 0, 8);
    if (read_next(b, src, 8) < 0) {
        source_failed(b, path, "cannot read h_src\n", {});
        return false;
    }
    return true;
}

void take_encoding(res_builder& b, int encoding) {
    b.source.encoding = static_cast<std::uint32_t>(encoding);
    b.source.bom_len = codegen::bom_length(encoding);
    if (b.source.bom_len > b.source.size) b.source.bom_len = b.source.size;
    b.source.text_size = b.source.size - b.source.bom_len;
    b.source.text_units = b.source.text_size >> 1;
}

// The content type from the whole path, which is lowered in the process;
// then the path once more into flat_name as it stands, for the
// identifiers. False after a message.
bool take_content_type(res_builder& b, const char16_t* path) {
    if (fmt::narrow(b.flat_name, b.flat_name_cap, "%ls", {path}) < 0) {
        fail("failed to prepare name [%s]\n", {path});
        return false;
    }
    b.source.content_type = static_cast<std::uint32_t>(codegen::detect_content_type(b.flat_name));
    if (fmt::narrow(b.flat_name, b.flat_name_cap, "%ls", {path}) < 0) {
        fail("failed to prepare name [%s]\n", {path});
        return false;
    }
    return true;
}

bool emit_named_resource(res_builder& b, const char16_t* path, source_state& src) {
    // The identifiers: the data array's name, unique among the arrays, and
    // the record's, unique in its namespace; neither may be a name C++ or
    // the generated code reserves.
    b.source.label = codegen::make_label(b.flat_name);
    char* data_name = b.flat_name;
    char* record_label = nullptr;
    return claim_names(b, path, data_name, record_label) &&
           emit_data_array(b, path, data_name, src) &&
           emit_record(b, path, data_name, record_label) &&
           emit_index_entry(b, data_name, record_label) &&
           emit_declaration(b, data_name, record_label);
}

std::int32_t emit_resource(res_builder& b, const char16_t* path) {
    if (!open_source(b, path)) return -1;
    // The run's own output is never embedded, whatever it is called here.
    if (is_output_file(b)) return give_up(b);
    source_state src;
    take_name_and_date(b, path, src);
    if (left_out_by_name(b)) return give_up(b);

    // From here on the file is listed, and named in the messages of a
    // quiet run.
    if (!b.opt.quiet) con::report(con::msg::progress, " %s\n", {path});
    add_dependency(b, path);
    b.source.embedding = path;
    if (!take_size(b, path, src) || !read_first_block(b, path, src)) return give_up(b);
    // The encoding from the byte order mark the file begins with.
    take_encoding(b, codegen::detect_encoding(b.read_buf));
    if (!take_content_type(b, path)) return give_up(b);
    // With --precompress the same blocks go through the codecs as they are
    // read; the siblings follow the file once it is embedded.
    start_siblings(b, path);
    if (!emit_named_resource(b, path, src)) return give_up(b);
    bool siblings_made = emit_siblings(b, path);
    b.source.file.close();
    b.source.embedding = nullptr;
    return siblings_made ? 0 : -1;
}
