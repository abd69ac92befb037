#include "walker/walker.h"

#include "codegen/depfile.h"
#include "codegen/emitter.h"
#include "codegen/namespaces.h"
#include "fileio/console.h"
#include "walker/exclude.h"

namespace {

constexpr std::uint32_t path_cap = res_builder::wide_buffer_units;

// One directory search, ended when the call that started it returns.
struct h_dir {
    sys::handle h_find = sys::invalid_handle;
    bool is_open = false;
    std::uint32_t last_error = 0;
    sys::find_data file_search_info{};

    h_dir() = default;
    h_dir(const h_dir&) = delete;
    h_dir& operator=(const h_dir&) = delete;
    ~h_dir() { close(); }
    void close() {
        if (is_open) sys::api().find_close(h_find);
        is_open = false;
    }
};

void listing(const res_builder& b, const char* format, fmt::args list = {}) {
    if (!b.opt.quiet) con::report(con::msg::progress, format, list);
}
void fail(const char* format, fmt::args list = {}) {
    con::report(con::msg::failure, format, list);
}

// Names that are never walked: ".", every name beginning with "..", and
// the names "_" and "~" (editors' and tools' scratch entries).
bool skipped(const char16_t* name) {
    if (name[0] == u'.') return name[1] == 0 || name[1] == u'.';
    return (name[0] == u'_' || name[0] == u'~') && name[1] == 0;
}

std::uint32_t length(const char16_t* s) {
    std::uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

bool is_separator(char16_t c) {
    return c == u'/' || c == u'\\';
}

bool has_wildcard(const char16_t* s) {
    for (; *s; ++s)
        if (*s == u'*' || *s == u'?') return true;
    return false;
}

// Copies a source argument into the path buffer as the walk takes it:
// without separators at its end (what shell completion types), and with a
// last component "." or ".." (or none, at a root) made a pattern of that
// directory's entries, which are then embedded at the root level as
// "dir/*" embeds them. Returns where its last component starts, or -1 when
// it does not fit.
std::int32_t take_argument(res_builder& b, const char16_t* text) {
    std::uint32_t n = length(text);
    if (n + 3 > path_cap) return -1; // room for a "/*" added
    char16_t* p = b.path;
    for (std::uint32_t i = 0; i < n; ++i)
        p[i] = text[i];
    // A root ("/", "C:\\") keeps its separator.
    while (n > 1 && is_separator(p[n - 1]) && p[n - 2] != u':')
        --n;
    std::uint32_t start = n;
    while (start > 0 && !is_separator(p[start - 1]))
        --start;
    const std::uint32_t last = n - start;
    if (last == 0) {
        p[n++] = u'*';
    } else if (last == 1 && p[start] == u'.') {
        p[start] = u'*';
    } else if (last == 2 && p[start] == u'.' && p[start + 1] == u'.') {
        p[n++] = start > 0 ? p[start - 1] : u'/';
        p[n++] = u'*';
        start = n - 1;
    }
    p[n] = 0;
    return static_cast<std::int32_t>(start);
}

// True when an --exclude pattern matches the entry whose path the path
// buffer holds, taken below the source argument's directory.
bool excluded(const res_builder& b, bool is_directory) {
    for (const char16_t* pattern : b.opt.exclude)
        if (matches_exclude_pattern(pattern, b.path + b.walk.below, is_directory)) return true;
    return false;
}

// Names the directory a top-level pattern searches (the path up to
// prefix_len, or the current directory) in the dependency file.
void add_searched_directory(res_builder& b, std::uint32_t prefix_len) {
    if (prefix_len == 0) {
        add_dependency(b, u".");
        return;
    }
    // The separator ends the directory, unless it is the root.
    std::uint32_t end = prefix_len > 1 ? prefix_len - 1 : prefix_len;
    char16_t kept = b.path[end];
    b.path[end] = 0;
    add_dependency(b, b.path);
    b.path[end] = kept;
}

void end_blank_line(res_builder& b) {
    if (b.walk.blank_line_due) {
        b.walk.blank_line_due = false;
        listing(b, "\n");
    }
}

// Enters the directory whose path b.path holds (terminated after its name),
// unless it is already open on this descent or lies too deep.
void descend(res_builder& b, const char16_t* name, std::uint32_t name_end) {
    sys::file_identity id{};
    bool is_dir = false, is_regular = false;
    bool known = sys::api().get_path_identity(b.path, &id, &is_dir, &is_regular);
    if (known) {
        for (std::uint32_t i = 0; i < b.walk.levels; ++i) {
            if (b.walk.ids[i] == id) {
                fail("directory loop skipped [%s]\n", {static_cast<const char16_t*>(b.path)});
                return;
            }
        }
    }
    if (b.walk.levels >= max_walk_depth) {
        fail("directory too deep to walk [%s]\n", {static_cast<const char16_t*>(b.path)});
        return;
    }
    end_blank_line(b);
    add_dependency(b, b.path);
    b.walk.ids[b.walk.levels++] = known ? id : sys::file_identity{};
    std::uint32_t depth_before = b.ns.depth;
    open_namespace(b, name);
    // Records below a top-level directory point past its path, whatever
    // directory part the argument put in front of it: the path below it.
    if (depth_before == 0 && b.ns.root_offset != 0) b.ns.root_offset = name_end + 1;
    b.path[name_end] = u'/';
    b.path[name_end + 1] = u'*';
    b.path[name_end + 2] = 0;
    walk(b, b.path, name_end + 1);
    close_namespace(b);
    --b.walk.levels;
}

} // namespace

std::int32_t walk(res_builder& b, const char16_t* text, std::uint32_t prefix_len) {
    // A source argument is copied into the path buffer; its directory
    // part stays in front of every entry found.
    bool named_itself = false;
    const bool top_level = prefix_len == 0;
    if (top_level) {
        std::int32_t start = take_argument(b, text);
        if (start < 0) {
            // Not walked, so the run must not end as if it had been.
            fail("source argument too long [%s]\n", {text});
            return -1;
        }
        prefix_len = static_cast<std::uint32_t>(start);
        // An argument without wildcards names the one entry it walks.
        named_itself = !has_wildcard(b.path + prefix_len);
    }

    // The listing names what is walked; a name the skip rule refuses is
    // reported, and the search starts.
    b.walk.blank_line_due = true;
    listing(b, "[%s]\n", {static_cast<const char16_t*>(b.path)});
    if (named_itself && skipped(b.path + prefix_len)) {
        // The skip rule keeps such names out of every walk; named by the
        // user, the name is not to vanish without a word.
        fail("skipped by its name, not embedded [%s]\n", {static_cast<const char16_t*>(b.path)});
        return -1;
    }
    // What a pattern matches changes with the directory it searches.
    if (top_level && !named_itself) add_searched_directory(b, prefix_len);
    h_dir dir;
    dir.h_find = sys::api().find_first(b.path, &dir.file_search_info);
    if (dir.h_find == sys::invalid_handle) {
        // A source that is not there yet is what the output waits for.
        if (top_level && named_itself) add_dependency(b, b.path);
        dir.last_error = sys::api().get_last_error();
        fail("h_dir(%s) failed: %u\n", {static_cast<const char16_t*>(b.path), dir.last_error});
        return -1;
    }
    dir.is_open = true;
    // The paths --exclude looks at start below the argument's directory:
    // the directory an argument names, or the one a pattern searches.
    if (top_level && !named_itself) b.walk.below = prefix_len;

    // Every entry, in the order the search delivers them: directories are
    // descended into, other files embedded.
    do {
        const char16_t* name = dir.file_search_info.name;
        if (skipped(name)) continue;
        std::uint32_t len = length(name);
        bool is_dir = (dir.file_search_info.attributes & sys::attribute_directory) != 0;
        // A directory also needs room for the "/*" written after its name.
        if (prefix_len + len + 1 + (is_dir ? 2 : 0) > path_cap) {
            fail("failed to append current item's name to the current path\n");
            return -1;
        }
        for (std::uint32_t i = 0; i <= len; ++i)
            b.path[prefix_len + i] = name[i];
        // What an argument names is walked whatever the patterns say: it
        // was asked for by name.
        if (top_level && named_itself)
            b.walk.below = prefix_len + len + 1;
        else if (excluded(b, is_dir))
            continue;
        if (is_dir) {
            descend(b, name, prefix_len + len);
        } else {
            b.walk.blank_line_due = true;
            b.ns.after_namespace = false;
            if (dir.file_search_info.attributes & sys::attribute_device) {
                // A FIFO, socket or device: opening one could wait forever.
                fail("not a regular file [%s]\n", {static_cast<const char16_t*>(b.path)});
            } else {
                emit_resource(b, b.path);
            }
        }
        // A failed write of the output ends the walk: nothing it makes is
        // kept.
        if (b.out.failed) return -1;
    } while (sys::api().find_next(dir.h_find, &dir.file_search_info));
    std::uint32_t code = sys::api().get_last_error();
    if (code != sys::error_no_more_files)
        con::print_error(code, u"FindNextFile(h_find, &file_search_info)");
    dir.close();

    // The blank line owed after the last entry listed.
    end_blank_line(b);
    return 0;
}
