#include "codegen/targets.h"

#include <cstring>

#include "codegen/object_marker.h"
#include "codegen/target_names.h"
#include "fileio/console.h"
#include "fileio/wide_text.h"

namespace {

// What each target of this tool begins with, by target. An existing file
// is overwritten only when it begins so (or is empty): a target typed in
// the wrong place, such as a source file of the project, is refused.
struct beginning {
    const char16_t* extension; // as in output_target; null for the source
    const char* text;
};
constexpr beginning beginnings[] = {
    {nullptr, "#include \"pch.h\"\n"},
    // What earlier versions began a source with in append mode onto no
    // file.
    {nullptr, "namespace ko_res_data\n{\n"},
    {u"h", "namespace ko_res\n{\n"},
};
// Enough of a file's beginning for any of them, and for a data object's
// marker.
constexpr std::size_t beginning_room = codegen::data_object_head_bytes;

constexpr char cannot_open[] = "cannot open %hs [%s]\n";
constexpr char cannot_replace[] = "cannot replace %hs [%s]\n";
constexpr char same_file[] = "target and header are the same file [%s]\n";
constexpr char same_as_dependency_file[] = "the dependency file is the target or its header [%s]\n";

void fail(const char* format, fmt::args list = {}) {
    con::report(con::msg::failure, format, list);
}

// The caption "<operation>(<name>)" and the system's reason for code.
void report_system(std::uint32_t code, const char16_t* operation, const char16_t* name) {
    char16_t caption[512];
    make_caption(caption, operation, name);
    con::print_error(code, caption);
}

// Opens an existing file to read it, without messages.
void open_to_read(file_handle& f, const char16_t* name) {
    f.silent = true;
    f.names_only = true;
    f.open(name, sys::generic_read, sys::open_existing, 0);
}

// What stands where t is to be written: nothing, or this tool's own
// earlier output. 0, or -1 after a message.
std::int32_t inspect(res_builder& b, output_target& t, sys::file_identity& id) {
    const char16_t* name = target_name(b, t);
    file_handle old;
    open_to_read(old, name);
    if (!old.is_open) {
        // Nothing there (no directory either: making the new file says so).
        if (old.last_error == sys::error_file_not_found ||
            old.last_error == sys::error_path_not_found)
            return 0;
        report_system(old.last_error, u"open", name);
        fail(cannot_open, {t.label, name});
        return -1;
    }
    // Never embedded by the run's own walk.
    remember_output_identity(b, old.h_file);
    if (!sys::api().get_file_identity(old.h_file, &id)) id = {};
    unsigned char* head = b.read_buf;
    std::uint32_t room = t.beginning ? t.beginning_length : beginning_room;
    std::int32_t n = old.read(head, room < b.read_chunk ? room : b.read_chunk);
    if (n < 0) {
        report_system(old.last_error, u"read", name);
        fail(cannot_open, {t.label, name});
        return -1;
    }
    if (!written_by_this_tool(t, head, static_cast<std::size_t>(n))) {
        fail("refusing to overwrite [%s]: not written by vorlen\n", {name});
        return -1;
    }
    t.existed = true;
    t.old_size = n == 0 ? 0 : old.get_size();
    return 0;
}

// An existing target the run may not write is refused now, not when the
// run ends.
std::int32_t check_writable(res_builder& b, const output_target& t) {
    const char16_t* name = target_name(b, t);
    file_handle probe;
    probe.names_only = true;
    probe.open(name, sys::generic_write, sys::open_existing, 0);
    if (!probe.is_open) {
        fail(cannot_open, {t.label, name});
        return -1;
    }
    return 0;
}

// Copies what the target holds into its new file, for append mode.
std::int32_t copy_old_text(res_builder& b, output_target& t) {
    const char16_t* name = target_name(b, t);
    file_handle old;
    open_to_read(old, name);
    std::uint32_t code = old.is_open ? 0 : old.last_error;
    const char16_t* operation = u"open";
    while (code == 0) {
        std::int32_t n = old.read(b.read_buf, b.read_chunk);
        if (n == 0) return 0;
        if (n < 0) {
            code = old.last_error;
            operation = u"read";
        } else if (t.file->write(b.read_buf, static_cast<std::uint32_t>(n)) < 0) {
            code = t.file->write_error;
            operation = u"write";
        }
    }
    report_system(code, operation, name);
    fail("cannot append to %hs [%s]\n", {t.label, name});
    return -1;
}

// The new file for t, beside its target. 0, or -1 after a message.
std::int32_t make_new(res_builder& b, output_target& t, bool append) {
    const char16_t* name = target_name(b, t);
    t.file->open_new(name);
    if (!t.file->is_open) {
        fail(cannot_open, {t.label, name});
        return -1;
    }
    remember_output_identity(b, t.file->h_file);
    if (append && t.existed && t.old_size > 0) return copy_old_text(b, t);
    return 0;
}

// The k-th target to be put in place: every other target first, then the
// source.
output_target& in_commit_order(res_builder& b, std::uint32_t k) {
    return b.out.targets[k + 1 < b.out.target_count ? k + 1 : 0];
}

enum class compared { same, different, unreadable };

// Whether the new file of t holds exactly what its target holds, read back
// through the file's own handle.
compared compare_with_target(res_builder& b, output_target& t) {
    file_handle& f = *t.file;
    std::int64_t size = f.get_size();
    if (size < 0 || f.seek(sys::seek_begin) != 0) return compared::unreadable;
    file_handle old;
    open_to_read(old, target_name(b, t));
    if (!old.is_open || old.get_size() != size) return compared::different;
    for (;;) {
        std::int32_t n = f.read(b.read_buf, b.read_chunk);
        if (n < 0) return compared::unreadable;
        std::int32_t m = old.read(b.out_buf, b.read_chunk);
        if (m != n) return compared::different;
        if (n == 0) return compared::same;
        if (std::memcmp(b.read_buf, b.out_buf, static_cast<std::size_t>(n)) != 0)
            return compared::different;
    }
}

} // namespace

bool written_by_this_tool(const output_target& t, const unsigned char* head, std::size_t n) {
    if (n == 0) return true; // an empty file holds nothing to lose
    if (t.data_object) return codegen::is_data_object(head, n);
    // A file cut short inside the beginning (an earlier run that was
    // killed) is taken for what it began to be.
    if (t.beginning)
        return std::memcmp(head, t.beginning, n < t.beginning_length ? n : t.beginning_length) == 0;
    for (const beginning& known : beginnings) {
        if (!same_wide_text(known.extension, t.extension)) continue;
        // A file cut short inside the beginning (an earlier run that was
        // killed) is taken for what it began to be.
        std::size_t length = std::strlen(known.text);
        if (std::memcmp(head, known.text, n < length ? n : length) == 0) return true;
    }
    return false;
}

std::int32_t begin_targets(res_builder& b) {
    sys::file_identity ids[output_files::max_targets] = {};
    for (std::uint32_t i = 0; i < b.out.target_count; ++i) {
        output_target& t = b.out.targets[i];
        if (t.to_console) continue;
        // res.h as the target names its own header; so may two names of
        // one file, and the dependency file may name either.
        for (std::uint32_t j = 0; j < i; ++j) {
            if (same_target_name(b, t, b.out.targets[j])) {
                fail(t.name ? same_as_dependency_file : same_file, {target_name(b, t)});
                return -1;
            }
        }
        if (inspect(b, t, ids[i]) != 0) return -1;
        for (std::uint32_t j = 0; j < i; ++j) {
            if (t.existed && b.out.targets[j].existed && ids[j] == ids[i]) {
                fail(t.name ? same_as_dependency_file : same_file, {target_name(b, t)});
                return -1;
            }
        }
    }
    for (std::uint32_t i = 0; i < b.out.target_count; ++i) {
        const output_target& t = b.out.targets[i];
        if (!t.to_console && t.existed && check_writable(b, t) != 0) return -1;
    }
    for (std::uint32_t i = 0; i < b.out.target_count; ++i) {
        output_target& t = b.out.targets[i];
        if (!t.to_console && make_new(b, t, b.opt.append && t.name == nullptr) != 0) return -1;
    }
    return 0;
}

bool commit_targets(res_builder& b) {
    const sys::api_table& os = sys::api();
    sys::handle lock = os.lock_output_directory(b.out.target);
    if (lock == sys::invalid_handle) {
        report_system(os.get_last_error(), u"lock", b.out.target);
        fail("cannot lock the directory of %hs [%s]\n", {b.out.targets[0].label, b.out.target});
        keep_previous_targets(b);
        return false;
    }
    // First what can fail without replacing anything: reading each new
    // file back against its target, then naming those that differ (a name
    // is a file a kill could leave, so the names come last). From the names
    // to the last rename an interrupt or a termination waits, so that it
    // leaves neither a name nor a pair of which one file is replaced.
    bool same[output_files::max_targets] = {};
    bool ready = true;
    for (std::uint32_t k = 0; k < b.out.target_count && ready; ++k) {
        output_target& t = in_commit_order(b, k);
        if (t.to_console) continue;
        compared c = compare_with_target(b, t);
        if (c == compared::unreadable) {
            const char16_t* name = target_name(b, t);
            report_system(t.file->last_error, u"read", name);
            fail("failed to read back %hs [%s]\n", {t.label, name});
            ready = false;
        }
        same[&t - b.out.targets] = c == compared::same;
    }
    os.hold_termination_signals();
    for (std::uint32_t k = 0; k < b.out.target_count && ready; ++k) {
        output_target& t = in_commit_order(b, k);
        if (t.to_console || same[&t - b.out.targets]) continue;
        const char16_t* name = target_name(b, t);
        if (!os.name_new_output(t.file->h_file, name)) {
            report_system(os.get_last_error(), u"replace", name);
            fail(cannot_replace, {t.label, name});
            ready = false;
        }
    }
    // Then the renames, one right after the other.
    bool replaced = ready;
    for (std::uint32_t k = 0; k < b.out.target_count && replaced; ++k) {
        output_target& t = in_commit_order(b, k);
        if (t.to_console || same[&t - b.out.targets]) continue;
        const char16_t* name = target_name(b, t);
        if (!os.replace_with_new_output(t.file->h_file, name)) {
            report_system(os.get_last_error(), u"replace", name);
            fail(cannot_replace, {t.label, name});
            replaced = false;
        }
    }
    os.release_termination_signals();
    os.unlock_output_directory(lock);
    if (!ready) keep_previous_targets(b);
    return replaced;
}

void keep_previous_targets(res_builder& b) {
    fail("previous output kept, nothing replaced [%s]\n", {b.out.target});
}
