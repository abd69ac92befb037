#include "codegen/output.h"

#include <cstring>
#include <initializer_list>

#include "codegen/fragments.h"
#include "codegen/index_text.h"
#include "codegen/targets.h"
#include "fileio/console.h"

namespace {

constexpr char include_line[] = "#include \"pch.h\"\n\n\n";
constexpr char data_open[] = "namespace ko_res_data\n{\n";
constexpr char res_open[] = "namespace ko_res\n{\n";
constexpr char top_namespace_close[] = "}\n\n\n";

constexpr std::uint32_t staging_access = sys::generic_read | sys::generic_write;
constexpr std::uint32_t staging_flags = sys::flag_delete_on_close | sys::attribute_temporary;

void fail(const char* format, fmt::args list = {}) {
    con::report(con::msg::failure, format, list);
}
void progress(const res_builder& b, const char* format, fmt::args list = {}) {
    if (!b.opt.quiet) con::report(con::msg::progress, format, list);
}

// Rewrites pNAME_DST from the extension position on.
void name_with(char16_t* ext, const char16_t* tail) {
    while ((*ext++ = *tail++) != 0) {
    }
}

std::int32_t begin_failed(res_builder& b) {
    b.out.close_all();
    return -1;
}

} // namespace

std::int32_t begin_output(res_builder& b, const char16_t* target) {
    const bool append = b.opt.append;
    // The target's name, and where its extension starts.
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
    b.out.target = target;
    b.out.name_ext = ext;

    // The targets, DST.cpp and DST.h, each checked and then written as a
    // new file beside it; DST.cpp may be standard output.
    b.out.targets[0] = {&b.out.cpp, nullptr, "DST.cpp", is_std_alias(target), false, 0};
    b.out.targets[1] = {&b.out.h, u"h", "DST.h", false, false, 0};
    b.out.target_count = 2;
    b.out.id_count = 0;
    if (begin_targets(b) != 0) return begin_failed(b);
    if (b.out.targets[0].to_console) {
        b.out.cpp.open(target, sys::generic_write, sys::create_always, 0);
        if (!b.out.cpp.is_open) {
            fail("cannot open DST.cpp [%s]\n", {target});
            return begin_failed(b);
        }
    }

    // Append mode adds no index output, and goes on from what the target
    // held; a target that held nothing begins as a new one.
    bool write_include = true;
    if (append) {
        b.ns.index_output = false;
        if (b.out.targets[0].to_console)
            write_include = b.out.cpp.seek(sys::seek_end) != 0;
        else
            write_include = b.out.targets[0].old_size == 0;
    }
    // The include line and the opening of the data namespace.
    if (write_include &&
        !write_literal(b, b.out.cpp, include_line, "failed to write header [%hs]\n"))
        return begin_failed(b);
    if (!write_literal(b, b.out.cpp, data_open, "failed to open data namespace [%hs]\n"))
        return begin_failed(b);
    const char16_t marker = append ? u'+' : u' ';
    // The listing line of DST.cpp, "+" in append mode.
    progress(b, "<%s> %lc\n", {target, marker});

    // DST.h.
    if (!write_literal(b, b.out.h, res_open, "failed to open res namespace [%hs]\n"))
        return begin_failed(b);
    progress(b, "<%s> %lc\n", {output_name(b, b.out.h), marker});

    // Staging file 1: the future ko_res namespace.
    name_with(ext, u"1.tmp");
    if (!b.out.records.is_open)
        b.out.records.open(b.pNAME_DST, staging_access, sys::create_always, staging_flags);
    if (!b.out.records.is_open) {
        fail("cannot open DST.1.tmp [%s]\n", {static_cast<const char16_t*>(b.pNAME_DST)});
        return begin_failed(b);
    }
    if (!write_literal(b, b.out.records, res_open, "failed to open res namespace [%hs]\n"))
        return begin_failed(b);
    progress(b, "<%s>\n", {output_name(b, b.out.records)});

    // Staging file 2: the index of the open top-level namespace.
    name_with(ext, u"2.tmp");
    if (!b.out.ns_index.is_open)
        b.out.ns_index.open(b.pNAME_DST, staging_access, sys::create_always, staging_flags);
    if (!b.out.ns_index.is_open) {
        fail("cannot open DST.2.tmp [%s]\n", {static_cast<const char16_t*>(b.pNAME_DST)});
        return begin_failed(b);
    }
    progress(b, "<%s>\n", {static_cast<const char16_t*>(b.pNAME_DST)});

    // Staging file 3: the root index.
    name_with(ext, u"3.tmp");
    if (!b.out.root_index.is_open)
        b.out.root_index.open(b.pNAME_DST, staging_access, sys::create_always, staging_flags);
    if (!b.out.root_index.is_open) {
        fail("cannot open DST.3.tmp [%s]\n", {static_cast<const char16_t*>(b.pNAME_DST)});
        return begin_failed(b);
    }
    if (!open_index(b, b.out.root_index, "",
                    "failed to prepare open tag of the array with root resources [%hs]\n",
                    "failed to write open tag of the array with root resources [%hs]\n"))
        return begin_failed(b);
    progress(b, "<%s>\n", {output_name(b, b.out.root_index)});

    // Staging file 4: the body of sort_all.
    name_with(ext, u"4.tmp");
    if (!b.out.sort_calls.is_open)
        b.out.sort_calls.open(b.pNAME_DST, staging_access, sys::create_always, staging_flags);
    if (!b.out.sort_calls.is_open) {
        fail("cannot open DST.4.tmp [%s]\n", {static_cast<const char16_t*>(b.pNAME_DST)});
        return begin_failed(b);
    }
    if (!open_sort_function(b, b.out.sort_calls,
                            "failed to prepare open tag of the list of sort calls [%hs]\n",
                            "failed to write open tag of the list of sort calls [%hs]\n"))
        return begin_failed(b);
    if (!add_sort_call(b, b.out.sort_calls, "",
                       "failed to prepare item in the list of sort calls [%hs]\n",
                       "failed to write item in the list of sort calls [%hs]\n"))
        return begin_failed(b);

    // Nor are the staging files, which Windows lists until they close.
    constexpr std::uint32_t id_room = sizeof b.out.ids / sizeof b.out.ids[0];
    for (const file_handle* f :
         {&b.out.records, &b.out.ns_index, &b.out.root_index, &b.out.sort_calls})
        if (b.out.id_count < id_room &&
            sys::api().get_file_identity(f->h_file, &b.out.ids[b.out.id_count]))
            ++b.out.id_count;

    // The listing ends with a blank line.
    progress(b, "<%s>\n\n", {output_name(b, b.out.sort_calls)});
    return 0;
}

void finish_output(res_builder& b) {
    // After an output failure the run replaces nothing: no more to write.
    if (b.out.failed) return;
    if (!write_literal(b, b.out.cpp, top_namespace_close, "failed to close data namespace [%hs]\n"))
        return;
    if (b.ns.index_output) {
        // The root index is always defined, also when no file was embedded
        // at the root, since DST.h declares it and sort_all sorts it.
        if (!close_index(b, b.out.root_index, "", b.ns.root_index_used,
                         "failed to prepare close tag of the array with root resources [%hs]\n",
                         "failed to close the array of root resources [%hs]\n"))
            return;
        if (!copy_staging(b, b.out.root_index, b.out.records)) return;
        b.ns.root_index_used = false;
        if (!close_sort_function(b, b.out.sort_calls,
                                 "failed to prepare close tag of the list of sort calls [%hs]\n",
                                 "failed to close the list of sort calls [%hs]\n"))
            return;
        if (!copy_staging(b, b.out.sort_calls, b.out.records)) return;
        if (!declare_index(b, b.out.h, "",
                           "failed to prepare the array with root resources [%hs]\n",
                           "failed to add the array with root resources [%hs]\n"))
            return;
    }
    if (!write_literal(b, b.out.h, top_namespace_close, "failed to close res namespace [%hs]\n") ||
        !write_literal(b, b.out.records, top_namespace_close,
                       "failed to close res namespace [%hs]\n"))
        return;
    copy_staging(b, b.out.records, b.out.cpp);
}
