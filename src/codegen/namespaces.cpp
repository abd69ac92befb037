#include "codegen/namespaces.h"

#include <cstring>

#include "codegen/fragments.h"
#include "codegen/index_text.h"
#include "codegen/label.h"
#include "fileio/console.h"

namespace {

// What an opening did; its closing undoes exactly these.
enum ns_step : std::uint8_t {
    step_path = 1,   // the name was appended to the namespace path
    step_text_1 = 2, // the opening reached staging file 1
    step_text_h = 4, // the opening reached DST.h
    step_index = 8,  // a top-level index was opened in staging file 2
    step_depth = 16, // depth and indent grew
    step_top = 32,   // root_offset was set for a top-level namespace
};

constexpr char ns_open[] = "%s%s\tnamespace %s\n\t%s{\n";
constexpr char nested_namespace_close[] = "%s\t}\n\n";
constexpr char open_tag_failed[] = "failed to write open tag of nested namespace [%s]\n";
constexpr char close_tag_failed[] = "failed to write close tag of nested namespace [%hs]\n";

void fail(const char* format, fmt::args list = {}) {
    con::report(con::msg::failure, format, list);
}

// The namespace's name in flat_name: the directory's name made an
// identifier, legal and distinct among the names of the namespace it opens
// in. Its length, or -1 after a message; label_len is the length of the
// label before it was made distinct.
int make_namespace_name(res_builder& b, const char16_t* name, std::uint32_t& label_len) {
    int len = fmt::narrow(b.flat_name, b.flat_name_cap, "%ls", {name});
    if (len < 0) {
        fail("failed to prepare name of nested namespace [%s]\n", {name});
        return -1;
    }
    const char* label = codegen::make_label(b.flat_name);
    // The offset into the path counts the directory's name as it stands.
    label_len = static_cast<std::uint32_t>(std::strlen(label));
    bool renamed = false;
    std::uint32_t scope = b.ns.scope_ids[b.ns.depth < namespace_state::max_levels ? b.ns.depth : 0];
    len = static_cast<int>(codegen::claim_identifier(
        b.ns.names, scope, b.flat_name, static_cast<std::size_t>(len), b.flat_name_cap, &renamed));
    if (len < 0) {
        fail("too many names to keep them distinct, not embedded [%s]\n", {name});
        return -1;
    }
    if (renamed) codegen::report_rename(b.path, b.flat_name);
    return len;
}

// Appends "name::" to the namespace path, which qualifies index entries.
// When it does not fit, the run goes on without index output.
void extend_path(res_builder& b, const char16_t* name, const char* ns_name, int len,
                 std::uint8_t& done) {
    if (!b.ns.index_output) return;
    if (b.ns.path_end + len + 4 >= b.ns.path_limit) {
        fail("not enough space to append namespace path [%s]\n", {name});
        b.ns.index_output = false;
        return;
    }
    std::memcpy(b.ns.path_end, ns_name, static_cast<std::size_t>(len));
    b.ns.path_end += len;
    std::memcpy(b.ns.path_end, "::", 3);
    b.ns.path_end += 2;
    done |= step_path;
}

// The opening lines, into the records file and DST.h. After a file or the
// start of ko_res, the records file takes the text without the "\n" and
// the first tab. The last text is a namespace line only once it is
// written. False after a message.
bool write_opening(res_builder& b, const char16_t* name, const char* ns_name, std::uint8_t& done) {
    const char* prefix = b.ns.after_namespace ? "" : "\n";
    if (prepare(b, ns_open,
                {prefix, static_cast<const char*>(b.ns.indent), ns_name,
                 static_cast<const char*>(b.ns.indent)}) < 0) {
        fail("failed to prepare open tag of nested namespace [%s]\n", {name});
        return false;
    }
    std::uint32_t skip = b.ns.after_namespace ? 0 : 2;
    b.written =
        b.out.records.write(b.out_buf + skip, static_cast<std::uint32_t>(b.prepared) - skip);
    if (b.written < 0 || static_cast<std::uint32_t>(b.written) < b.prepared - skip) {
        output_failed(b, b.out.records, b.out.records.write_error, u"write", open_tag_failed,
                      {name});
        return false;
    }
    b.ns.after_namespace = true;
    done |= step_text_1;
    if (!put_prepared(b, b.out.h)) {
        output_failed(b, b.out.h, b.out.h.write_error, u"write", open_tag_failed, {name});
        return false;
    }
    done |= step_text_h;
    return true;
}

// A top-level namespace: records below it point past its name in their
// path, and it opens its own index and its line in sort_all. False after
// a message.
bool open_top_level(res_builder& b, const char* ns_name, std::uint32_t label_len,
                    std::uint8_t& done) {
    b.ns.root_offset = label_len + 1;
    done |= step_top;
    if (!b.ns.index_output) return true;
    if (!open_index(b, b.out.ns_index, "\t", "failed to prepare open tag of all resources array\n",
                    "failed to write open tag of all resources array\n"))
        return false;
    done |= step_index;
    return add_sort_call(b, b.out.sort_calls, ns_name,
                         "failed to prepare item in the list of sort calls [%hs]\n",
                         "failed to write item in the list of sort calls [%hs]\n");
}

// One level deeper, into a scope of its own.
void go_down(res_builder& b, std::uint8_t& done) {
    if (b.ns.depth < 65535) {
        b.ns.indent[b.ns.depth] = '\t';
        b.ns.indent[b.ns.depth + 1] = 0;
    }
    ++b.ns.depth;
    if (b.ns.depth < namespace_state::max_levels) b.ns.scope_ids[b.ns.depth] = ++b.ns.next_scope;
    done |= step_depth;
}

// One level up.
void go_up(res_builder& b) {
    --b.ns.depth;
    if (b.ns.depth < 65536) b.ns.indent[b.ns.depth] = 0;
}

// The namespace path loses its last name.
void shorten_path(res_builder& b) {
    if (b.ns.path_end == b.ns.path) {
        fail("failed to go up namespace path\n");
        b.ns.index_output = false;
        return;
    }
    char* p = b.ns.path_end - 2; // before the trailing "::"
    while (p > b.ns.path && !(p[-1] == ':' && p - 2 >= b.ns.path && p[-2] == ':'))
        --p;
    b.ns.path_end = p;
    *p = 0;
}

// Leaving a top-level namespace: its index, declared in DST.h, goes into
// the records file, and the index's staging file is emptied for the next
// one.
void close_top_level(res_builder& b, std::uint8_t done) {
    b.ns.root_offset = 0;
    if ((done & step_index) && b.ns.index_output) {
        bool ok = declare_index(b, b.out.h, "\t",
                                "failed to prepare header entry for all resources array\n",
                                "failed to write header entry for all resources array\n") &&
                  close_index(b, b.out.ns_index, "\t", b.ns.index_used,
                              "failed to prepare close tag of all resources array\n",
                              "failed to write close tag of all resources array\n");
        if (ok) copy_staging(b, b.out.ns_index, b.out.records);
    }
    b.ns.index_used = false;
    std::uint32_t code = b.out.ns_index.seek(sys::seek_begin);
    if (code != 0)
        output_failed(b, b.out.ns_index, code, u"seek", "h_dst_2_arr.seek()  %i\n", {code});
    code = b.out.ns_index.set_eof();
    if (code != 0)
        output_failed(b, b.out.ns_index, code, u"truncate", "h_dst_2_arr.set_eof()  %i\n", {code});
}

// The closing lines, where the opening lines went. False after a message.
bool write_closing(res_builder& b, std::uint8_t done) {
    if (prepare(b, nested_namespace_close, {static_cast<const char*>(b.ns.indent)}) < 0) {
        fail("failed to prepare close tag of nested namespace [%hs]\n", {nested_namespace_close});
        return false;
    }
    return (!(done & step_text_1) || write_prepared(b, b.out.records, close_tag_failed)) &&
           (!(done & step_text_h) || write_prepared(b, b.out.h, close_tag_failed));
}

} // namespace

void open_namespace(res_builder& b, const char16_t* name) {
    std::uint8_t done = 0;
    std::uint32_t label_len = 0;
    int len = -1;
    if (b.opt.hierarchy) len = make_namespace_name(b, name, label_len);
    if (len >= 0) {
        const char* ns_name = b.flat_name;
        extend_path(b, name, ns_name, len, done);
        if (write_opening(b, name, ns_name, done) &&
            (b.ns.depth != 0 || open_top_level(b, ns_name, label_len, done)))
            go_down(b, done);
    }
    if (b.ns.levels < namespace_state::max_levels) b.ns.done[b.ns.levels] = done;
    ++b.ns.levels;
}

void close_namespace(res_builder& b) {
    if (b.ns.levels == 0) return; // no opening to match
    --b.ns.levels;
    std::uint8_t done = b.ns.levels < namespace_state::max_levels ? b.ns.done[b.ns.levels] : 0;
    if (!b.opt.hierarchy) return;
    if (done & step_depth) go_up(b);
    if ((done & step_path) && b.ns.index_output) shorten_path(b);
    // After a failed write of the output the run stops and replaces
    // nothing: the levels it leaves write no more.
    if (b.out.failed) return;
    if (done & step_top) close_top_level(b, done);
    if ((done & (step_text_1 | step_text_h)) && !write_closing(b, done)) return;
    // A namespace that never opened leaves the layout as it found it.
    if (done & step_text_1) b.ns.after_namespace = true;
}
