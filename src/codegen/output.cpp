#include "codegen/output.h"

#include <cstring>
#include <initializer_list>

#include "codegen/namespaces.h"
#include "fileio/console.h"

namespace {

constexpr char include_line[] = "#include \"pch.h\"\n\n\n";
constexpr char data_open[] = "namespace ko_res_data\n{\n";
constexpr char res_open[] = "namespace ko_res\n{\n";
constexpr char ns_close[] = "}\n\n\n";
constexpr char root_index_open[] = "\n\t%sconst ko_resource * all[] =\n\t%s{\n";
constexpr char sort_open[] = "\n\tvoid sort_all()\n\t{\n";
constexpr char sort_line[] =
    "\t\tqsort(%s%sall, %s%sall_length, sizeof(*%s%sall), ko_res_compare);\n";
constexpr char sort_close[] = "\t}\n";
constexpr char root_index_decl[] =
    "\n\t%sextern const ko_resource * all[];\n\t%sextern const size_t all_length;\n";

constexpr std::uint32_t staging_access = sys::generic_read | sys::generic_write;
constexpr std::uint32_t staging_flags = sys::flag_delete_on_close | sys::attribute_temporary;

void fail(const char* format, fmt::args list = {}) {
    con::report(con::msg::failure, format, list);
}
void progress(const res_builder& b, const char* format, fmt::args list = {}) {
    if (!b.quiet) con::report(con::msg::progress, format, list);
}

// Closes, in their fixed order, whichever output files are open.
void close_outputs(res_builder& b) {
    b.h_dst_1_res.close();
    b.h_dst_2_arr.close();
    b.h_dst_3_all.close();
    b.h_dst_4_sort.close();
    b.h_dst_h.close();
    b.h_dst_cpp.close();
}

// Rewrites pNAME_DST from the extension position on.
void name_with(char16_t* ext, const char16_t* tail) {
    while ((*ext++ = *tail++) != 0) {
    }
}

std::int32_t begin_failed(res_builder& b) {
    close_outputs(b);
    return -1;
}

} // namespace

std::int32_t prepare(res_builder& b, const char* format, fmt::args list, unsigned opts) {
    b.prepared = fmt::narrow(b.out_buf, b.out_cap, format, list, opts);
    return b.prepared;
}

bool put_prepared(res_builder& b, file_handle& f) {
    b.written = f.write(b.out_buf, static_cast<std::uint32_t>(b.prepared));
    return b.written >= b.prepared;
}

bool emit_fragment(res_builder& b, file_handle& f, const char* format, fmt::args list,
                   const char* prepare_failed, const char* write_failed) {
    if (prepare(b, format, list) < 0) {
        fail(prepare_failed, {format});
        return false;
    }
    if (!put_prepared(b, f)) {
        fail(write_failed, {static_cast<const char*>(b.out_buf)});
        return false;
    }
    return true;
}

bool put_literal(res_builder& b, file_handle& f, const char* text) {
    auto n = static_cast<std::uint32_t>(std::strlen(text));
    b.written = f.write(text, n);
    return b.written >= 0 && static_cast<std::uint32_t>(b.written) >= n;
}

std::int32_t begin_output(res_builder& b, const char16_t* target, bool append) {
    // 1. The target's name, and where its extension starts.
    std::uint32_t n = 0;
    while (target[n])
        ++n;
    if (n + 1 > b.dst_name_cap) {
        fail("failed to copy name to pNAME_DST [%s]\n", {target});
        return -1;
    }
    std::memcpy(b.pNAME_DST, target, (n + 1) * sizeof(char16_t));
    char16_t* ext = b.pNAME_DST + n;
    for (std::uint32_t i = n; i-- > 0;) {
        if (b.pNAME_DST[i] == u'.') {
            ext = b.pNAME_DST + i + 1;
            break;
        }
    }
    // The longest name written from there is "1.tmp".
    if (static_cast<std::uint32_t>(ext - b.pNAME_DST) + 6 > b.dst_name_cap) {
        fail("failed to copy name to pNAME_DST [%s]\n", {target});
        return -1;
    }

    // 2. DST.cpp.
    std::uint32_t disposition = append ? sys::open_always : sys::create_always;
    if (!b.h_dst_cpp.is_open) b.h_dst_cpp.open(target, sys::generic_write, disposition, 0);
    if (!b.h_dst_cpp.is_open) {
        fail("cannot open DST.cpp [%s]\n", {target});
        return -1;
    }

    // The run's own output is never embedded, under whatever name a walk
    // meets it.
    b.output_id_count = 0;
    if (sys::api().get_file_identity(b.h_dst_cpp.h_file, &b.output_ids[0])) b.output_id_count = 1;

    // 3. Append mode adds no index output and writes from the end.
    bool write_include = true;
    if (append) {
        b.ns_path = nullptr;
        if (b.h_dst_cpp.seek(sys::seek_end) == 0) {
            write_include = false;
        } else {
            // The end cannot be found: start the file anew rather than
            // overwrite its beginning with a shorter text.
            append = false;
            b.h_dst_cpp.seek(sys::seek_begin);
            b.h_dst_cpp.set_eof();
        }
    }
    // 4, 5.
    if (write_include && !put_literal(b, b.h_dst_cpp, include_line)) {
        fail("failed to write header [%hs]\n", {include_line});
        return begin_failed(b);
    }
    if (!put_literal(b, b.h_dst_cpp, data_open)) {
        fail("failed to open data namespace [%hs]\n", {data_open});
        return begin_failed(b);
    }
    char16_t marker = append ? u'+' : u' ';
    // 6.
    progress(b, "<%s> %lc\n", {target, marker});

    // 7, 8. DST.h; when DST.cpp has left append mode, the header starts
    // anew as well.
    name_with(ext, u"h");
    if (!append) disposition = sys::create_always;
    if (!b.h_dst_h.is_open) b.h_dst_h.open(b.pNAME_DST, sys::generic_write, disposition, 0);
    if (!b.h_dst_h.is_open) {
        fail("cannot open DST.h [%s]\n", {static_cast<const char16_t*>(b.pNAME_DST)});
        return begin_failed(b);
    }
    if (append && b.h_dst_h.seek(sys::seek_end) != 0) {
        // As for DST.cpp: a header whose end cannot be found starts anew.
        append = false;
        marker = u' ';
        b.h_dst_h.seek(sys::seek_begin);
        b.h_dst_h.set_eof();
    }
    if (sys::api().get_file_identity(b.h_dst_h.h_file, &b.output_ids[b.output_id_count])) {
        // A target such as res.h names its own header: both would be
        // written into one file.
        if (b.output_id_count == 1 && b.output_ids[0] == b.output_ids[1]) {
            fail("target and header are the same file [%s]\n",
                 {static_cast<const char16_t*>(b.pNAME_DST)});
            return begin_failed(b);
        }
        ++b.output_id_count;
    }
    if (!put_literal(b, b.h_dst_h, res_open)) {
        fail("failed to open res namespace [%hs]\n", {res_open});
        return begin_failed(b);
    }
    progress(b, "<%s> %lc\n", {static_cast<const char16_t*>(b.pNAME_DST), marker});

    // 9. Staging file 1: the future ko_res namespace.
    name_with(ext, u"1.tmp");
    if (!b.h_dst_1_res.is_open)
        b.h_dst_1_res.open(b.pNAME_DST, staging_access, sys::create_always, staging_flags);
    if (!b.h_dst_1_res.is_open) {
        fail("cannot open DST.1.tmp [%s]\n", {static_cast<const char16_t*>(b.pNAME_DST)});
        return begin_failed(b);
    }
    if (!put_literal(b, b.h_dst_1_res, res_open)) {
        fail("failed to open res namespace [%hs]\n", {res_open});
        return begin_failed(b);
    }
    progress(b, "<%s>\n", {static_cast<const char16_t*>(b.pNAME_DST)});

    // 10. Staging file 2: the index of the open top-level namespace.
    *ext = u'2';
    if (!b.h_dst_2_arr.is_open)
        b.h_dst_2_arr.open(b.pNAME_DST, staging_access, sys::create_always, staging_flags);
    if (!b.h_dst_2_arr.is_open) {
        fail("cannot open DST.2.tmp [%s]\n", {static_cast<const char16_t*>(b.pNAME_DST)});
        return begin_failed(b);
    }
    progress(b, "<%s>\n", {static_cast<const char16_t*>(b.pNAME_DST)});

    // 11. Staging file 3: the root index.
    *ext = u'3';
    if (!b.h_dst_3_all.is_open)
        b.h_dst_3_all.open(b.pNAME_DST, staging_access, sys::create_always, staging_flags);
    if (!b.h_dst_3_all.is_open) {
        fail("cannot open DST.3.tmp [%s]\n", {static_cast<const char16_t*>(b.pNAME_DST)});
        return begin_failed(b);
    }
    if (!emit_fragment(b, b.h_dst_3_all, root_index_open, {"", ""},
                       "failed to prepare open tag of the array with root resources [%hs]\n",
                       "failed to write open tag of the array with root resources [%hs]\n"))
        return begin_failed(b);
    progress(b, "<%s>\n", {static_cast<const char16_t*>(b.pNAME_DST)});

    // 12. Staging file 4: the body of sort_all.
    *ext = u'4';
    if (!b.h_dst_4_sort.is_open)
        b.h_dst_4_sort.open(b.pNAME_DST, staging_access, sys::create_always, staging_flags);
    if (!b.h_dst_4_sort.is_open) {
        fail("cannot open DST.4.tmp [%s]\n", {static_cast<const char16_t*>(b.pNAME_DST)});
        return begin_failed(b);
    }
    if (!emit_fragment(b, b.h_dst_4_sort, sort_open, {},
                       "failed to prepare open tag of the list of sort calls [%hs]\n",
                       "failed to write open tag of the list of sort calls [%hs]\n"))
        return begin_failed(b);
    if (!emit_fragment(b, b.h_dst_4_sort, sort_line, {"", "", "", "", "", ""},
                       "failed to prepare item in the list of sort calls [%hs]\n",
                       "failed to write item in the list of sort calls [%hs]\n"))
        return begin_failed(b);

    // Nor are the staging files, which Windows lists until they close.
    for (const file_handle* f : {&b.h_dst_1_res, &b.h_dst_2_arr, &b.h_dst_3_all, &b.h_dst_4_sort})
        if (sys::api().get_file_identity(f->h_file, &b.output_ids[b.output_id_count]))
            ++b.output_id_count;

    // 13.
    progress(b, "<%s>\n\n", {static_cast<const char16_t*>(b.pNAME_DST)});
    return 0;
}

void finish_output(res_builder& b) {
    if (!put_literal(b, b.h_dst_cpp, ns_close)) {
        fail("failed to close data namespace [%hs]\n", {ns_close});
        return;
    }
    if (b.ns_path) {
        // The root index is always defined, also when no file was embedded
        // at the root, since DST.h declares it and sort_all sorts it.
        if (!close_index(b, b.h_dst_3_all, "", b.root_index_used,
                         "failed to prepare close tag of the array with root resources [%hs]\n",
                         "failed to close the array of root resources [%hs]\n"))
            return;
        copy_staging(b, b.h_dst_3_all, b.h_dst_1_res);
        b.root_index_used = false;
        if (!emit_fragment(b, b.h_dst_4_sort, sort_close, {},
                           "failed to prepare close tag of the list of sort calls [%hs]\n",
                           "failed to close the list of sort calls [%hs]\n"))
            return;
        copy_staging(b, b.h_dst_4_sort, b.h_dst_1_res);
        if (!emit_fragment(b, b.h_dst_h, root_index_decl, {"", ""},
                           "failed to prepare the array with root resources [%hs]\n",
                           "failed to add the array with root resources [%hs]\n"))
            return;
    }
    if (!put_literal(b, b.h_dst_h, ns_close) || !put_literal(b, b.h_dst_1_res, ns_close)) {
        fail("failed to close res namespace [%hs]\n", {ns_close});
        return;
    }
    copy_staging(b, b.h_dst_1_res, b.h_dst_cpp);
}

void copy_staging(res_builder& b, file_handle& r_src, file_handle& r_dst) {
    std::uint32_t code = r_src.seek(sys::seek_begin);
    if (code != 0) fail("r_src.seek()  %i\n", {code});
    for (;;) {
        std::int32_t n = r_src.read(b.out_buf, b.out_cap);
        if (n == 0) return;
        if (n < 0) {
            fail("r_src.read()  %i\n", {r_src.last_error});
            return;
        }
        if (r_dst.write(b.out_buf, static_cast<std::uint32_t>(n)) < 0) {
            fail("r_dst.write()  %i\n", {r_dst.write_error});
            return;
        }
    }
}
