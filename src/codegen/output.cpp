#include "codegen/output.h"

#include <cstring>
#include <iterator>

#include "codegen/data_object.h"
#include "codegen/depfile.h"
#include "codegen/fragments.h"
#include "codegen/index_text.h"
#include "codegen/siblings.h"
#include "codegen/target_names.h"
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

std::int32_t begin_failed(res_builder& b) {
    b.out.close_all();
    return -1;
}

// Copies the target's name into pNAME_DST and finds where its extension
// starts, where the names of the header and the staging files are made.
// False after a message when a name made from it would not fit.
bool take_target_name(res_builder& b, const char16_t* target) {
    std::uint32_t n = 0;
    while (target[n])
        ++n;
    if (n + 1 > b.dst_name_cap) {
        fail("failed to copy name to pNAME_DST [%s]\n", {target});
        return false;
    }
    std::memcpy(b.pNAME_DST, target, (n + 1) * sizeof(char16_t));
    char16_t* ext = b.pNAME_DST + n;
    for (std::uint32_t i = n; i-- > 0;) {
        if (b.pNAME_DST[i] == u'.') {
            ext = b.pNAME_DST + i + 1;
            break;
        }
    }
    // The longest name written from there is "gz.tmp".
    if (static_cast<std::uint32_t>(ext - b.pNAME_DST) + 7 > b.dst_name_cap) {
        fail("failed to copy name to pNAME_DST [%s]\n", {target});
        return false;
    }
    b.out.target = target;
    b.out.name_ext = ext;
    return true;
}

// The dependency file as the run's third target: it names a target file,
// and is a file itself. False after a message.
bool add_dependency_target(res_builder& b, const char16_t* target) {
    if (is_std_alias(target)) {
        fail("a dependency file needs a target file, not standard output [%s]\n", {target});
        return false;
    }
    if (is_std_alias(b.opt.depfile)) {
        fail("the dependency file cannot be standard output [%s]\n", {b.opt.depfile});
        return false;
    }
    output_target& t = b.out.targets[b.out.target_count];
    t = {&b.out.dep, nullptr, "the dependency file", false, false, 0};
    t.name = b.opt.depfile;
    if (!prepare_dependency_target(b, t)) return false;
    ++b.out.target_count;
    return true;
}

// The targets, DST.cpp, DST.h, with --data-object the object and with
// --depfile the dependency file, each checked and then written as a new
// file beside it; DST.cpp may be standard output. False after a message.
bool open_targets(res_builder& b, const char16_t* target) {
    b.out.targets[0] = {&b.out.cpp, nullptr, "DST.cpp", is_std_alias(target), false, 0};
    b.out.targets[1] = {&b.out.h, u"h", "DST.h", false, false, 0};
    b.out.target_count = 2;
    if (b.opt.data_object) b.out.targets[b.out.target_count++] = data_object_target(b);
    b.out.id_count = 0;
    if (b.opt.depfile && !add_dependency_target(b, target)) return false;
    if (begin_targets(b) != 0) return false;
    if (b.out.targets[0].to_console) {
        b.out.cpp.open(target, sys::generic_write, sys::create_always, 0);
        if (!b.out.cpp.is_open) {
            fail("cannot open DST.cpp [%s]\n", {target});
            return false;
        }
    }
    return true;
}

// The opening text of DST.cpp and DST.h, and their listing lines ("+" in
// append mode). Append mode adds no index output, and goes on from what
// the target held; a target that held nothing begins as a new one.
bool write_target_openings(res_builder& b, const char16_t* target) {
    bool write_include = true;
    if (b.opt.append) {
        b.ns.index_output = false;
        if (b.out.targets[0].to_console)
            write_include = b.out.cpp.seek(sys::seek_end) != 0;
        else
            write_include = b.out.targets[0].old_size == 0;
    }
    if (write_include &&
        !write_literal(b, b.out.cpp, include_line, "failed to write header [%hs]\n"))
        return false;
    if (!write_literal(b, b.out.cpp, data_open, "failed to open data namespace [%hs]\n"))
        return false;
    const char16_t marker = b.opt.append ? u'+' : u' ';
    progress(b, "<%s> %lc\n", {target, marker});
    if (!write_literal(b, b.out.h, res_open, "failed to open res namespace [%hs]\n")) return false;
    progress(b, "<%s> %lc\n", {output_name(b, b.out.h), marker});
    if (b.opt.depfile) progress(b, "<%s>  \n", {b.opt.depfile});
    if (b.opt.data_object) progress(b, "<%s> %lc\n", {output_name(b, b.out.object), marker});
    return true;
}

// What each staging file begins with. The records file opens namespace
// ko_res; the root index opens its array; sort_all's body begins with the
// call that sorts the root index. A top-level namespace's index is opened
// with the namespace.
bool open_records(res_builder& b, file_handle& f) {
    return write_literal(b, f, res_open, "failed to open res namespace [%hs]\n");
}
bool nothing_to_open(res_builder&, file_handle&) {
    return true;
}
bool open_root_index(res_builder& b, file_handle& f) {
    return open_index(b, f, "",
                      "failed to prepare open tag of the array with root resources [%hs]\n",
                      "failed to write open tag of the array with root resources [%hs]\n");
}
bool open_sort_calls(res_builder& b, file_handle& f) {
    return open_sort_function(b, f, "failed to prepare open tag of the list of sort calls [%hs]\n",
                              "failed to write open tag of the list of sort calls [%hs]\n") &&
           add_sort_call(b, f, "", "failed to prepare item in the list of sort calls [%hs]\n",
                         "failed to write item in the list of sort calls [%hs]\n");
}
// In the order of staging_files.
constexpr bool (*staging_openings[])(res_builder&, file_handle&) = {
    open_records,    nothing_to_open, open_root_index, open_sort_calls,
    nothing_to_open, nothing_to_open, nothing_to_open};
static_assert(std::size(staging_openings) == std::size(staging_files));

// Whether the run makes the staging file: the object writer's only with
// --data-object, a codec's only when --precompress names it.
bool staging_wanted(const res_builder& b, const staging_file& s) {
    switch (s.use) {
    case staging_use::always:
        return true;
    case staging_use::data_object:
        return b.opt.data_object;
    case staging_use::gzip:
        return (b.opt.precompress & codegen::codec_bit(codegen::codec::gzip)) != 0;
    case staging_use::brotli:
        return (b.opt.precompress & codegen::codec_bit(codegen::codec::brotli)) != 0;
    }
    return false;
}

// Opens the staging files beside the target, deleted when closed, and
// writes what each begins with; the listing names each once it is ready.
// The object writer's and the codecs' are made only when asked for. Their
// identities are remembered once all are open: a walk must not embed them,
// and Windows lists them until they close. The listing ends with a blank
// line. False after a message.
bool open_staging_files(res_builder& b) {
    constexpr std::size_t count = std::size(staging_files);
    std::size_t last = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (staging_wanted(b, staging_files[i])) last = i;
    for (std::size_t i = 0; i <= last; ++i) {
        if (!staging_wanted(b, staging_files[i])) continue;
        file_handle& f = b.out.*staging_files[i].file;
        const char16_t* name = output_name(b, f);
        if (!f.is_open) f.open(name, staging_access, sys::create_always, staging_flags);
        if (!f.is_open) {
            fail("cannot open DST.%s [%s]\n", {staging_files[i].suffix, name});
            return false;
        }
        if (!staging_openings[i](b, f)) return false;
        if (i < last) progress(b, "<%s>\n", {output_name(b, f)});
    }
    for (const staging_file& s : staging_files)
        if ((b.out.*s.file).is_open) remember_output_identity(b, (b.out.*s.file).h_file);
    progress(b, "<%s>\n\n", {output_name(b, b.out.*staging_files[last].file)});
    return true;
}

} // namespace

std::int32_t begin_output(res_builder& b, const char16_t* target) {
    if (!take_target_name(b, target)) return -1;
    if (!open_targets(b, target) || !write_target_openings(b, target) || !open_staging_files(b) ||
        !begin_dependency_file(b) || (b.opt.data_object && !begin_data_object(b)) ||
        !begin_siblings(b))
        return begin_failed(b);
    return 0;
}

void finish_output(res_builder& b) {
    // After an output failure the run replaces nothing: no more to write.
    if (b.out.failed) return;
    if (b.opt.data_object && !finish_data_object(b)) return;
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
    if (!copy_staging(b, b.out.records, b.out.cpp)) return;
    finish_dependency_file(b);
}
