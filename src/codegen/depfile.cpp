#include "codegen/depfile.h"

#include <cstring>

#include "codegen/fragments.h"
#include "codegen/target_names.h"
#include "fileio/console.h"
#include "platform/utf8.h"

namespace {

constexpr char rule_end[] = "\n";
constexpr char write_failed[] = "failed to write the dependency file [%hs]\n";

bool is_separator(char16_t c) {
    return c == u'/' || (sys::backslash_separates && c == u'\\');
}

bool is_letter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Characters that make and ninja read as they stand in a path of a rule.
bool plain(char16_t c) {
    if (is_letter(c) || (c >= u'0' && c <= u'9')) return true;
    for (const char* p = "+,-./_~(){}@[]!"; *p; ++p)
        if (c == static_cast<char16_t>(*p)) return true;
    return false;
}

// Writes the text of one path into a bounded buffer.
struct path_writer {
    char* out;
    std::size_t cap;
    std::size_t n = 0;
    bool fits = true;

    void put(char c) {
        if (n < cap)
            out[n++] = c;
        else
            fits = false;
    }
    void put_utf8(std::uint32_t cp) {
        char buf[4];
        int n = encode_utf8(cp, buf);
        for (int k = 0; k < n; ++k)
            put(buf[k]);
    }
};

// The units of the prefix, then of the path, as one text.
struct joined_text {
    const char16_t* prefix;
    std::uint32_t prefix_length;
    const char16_t* path;
    std::size_t path_length;

    std::size_t size() const { return prefix_length + path_length; }
    char16_t operator[](std::size_t i) const {
        return i < prefix_length ? prefix[i] : path[i - prefix_length];
    }
};

// Writes one unit (or a surrogate pair) at position i; false when make or
// ninja cannot read it there.
bool put_unit(path_writer& w, const joined_text& text, std::size_t& i) {
    char16_t c = text[i];
    if (c == u'\\' && sys::backslash_separates) {
        w.put('/');
    } else if (c == u' ' || c == u'#') {
        w.put('\\');
        w.put(static_cast<char>(c));
    } else if (c == u'$') {
        w.put('$');
        w.put('$');
    } else if (c == u':') {
        // Only the colon of a drive ("C:/x") is read as part of a path.
        if (!(sys::backslash_separates && i == 1 && is_letter(text[0]))) return false;
        w.put(':');
    } else if (plain(c)) {
        w.put(static_cast<char>(c));
    } else if (c >= 0xD800 && c <= 0xDBFF) {
        if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
        std::uint32_t cp = 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) +
                           (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
        w.put_utf8(cp);
        ++i;
    } else if (c >= 0x80 && !(c >= 0xDC00 && c <= 0xDFFF)) {
        w.put_utf8(c);
    } else {
        return false;
    }
    return true;
}

std::size_t length(const char16_t* s) {
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

bool enabled(const res_builder& b) {
    return b.opt.depfile != nullptr && b.out.dep.is_open && !b.dep.lost;
}

// Writes n bytes to an output file of the rule; false after the failure
// is reported.
bool write_bytes(res_builder& b, file_handle& f, const char* data, std::size_t n) {
    std::int32_t written = f.write(data, static_cast<std::uint32_t>(n));
    if (written >= 0 && static_cast<std::size_t>(written) == n) return true;
    output_failed(b, f, f.write_error, u"write", write_failed, {excerpt(data)});
    return false;
}

// The target's name as the rule begins with it, in flat_name (terminated).
int target_text(res_builder& b) {
    const char16_t* target = b.out.target;
    int n = rule_path_text(u"", 0, target, b.flat_name, b.flat_name_cap - 2);
    if (n >= 0) {
        b.flat_name[n] = ':';
        b.flat_name[n + 1] = 0;
    }
    return n;
}

} // namespace

bool prepare_dependency_target(res_builder& b, output_target& t) {
    int n = target_text(b);
    if (n < 0) {
        con::report(con::msg::failure,
                    "cannot name the target in a dependency file: make and ninja cannot read "
                    "its name [%s]\n",
                    {b.out.target});
        return false;
    }
    t.beginning = b.flat_name;
    t.beginning_length = static_cast<std::uint32_t>(n + 1);
    return true;
}

bool begin_dependency_file(res_builder& b) {
    if (b.opt.depfile == nullptr) return true;
    file_handle& f = b.out.dep_phony;
    const char16_t* name = output_name(b, f);
    f.open(name, sys::generic_read | sys::generic_write, sys::create_always,
           sys::flag_delete_on_close | sys::attribute_temporary);
    if (!f.is_open) {
        con::report(con::msg::failure, "cannot open DST.d.tmp [%s]\n", {name});
        return false;
    }
    remember_output_identity(b, f.h_file);
    int n = target_text(b);
    return n >= 0 && write_bytes(b, b.out.dep, b.flat_name, static_cast<std::size_t>(n + 1));
}

void add_dependency(res_builder& b, const char16_t* path) {
    if (!enabled(b) || b.out.failed) return;
    const bool absolute = is_separator(path[0]) || (is_letter(path[0]) && path[1] == u':');
    std::uint32_t prefix_length = absolute ? 0 : b.dep.prefix_length;
    // The current directory is the prefix itself, without its separator
    // ("assets", not "assets/."), unless that is the root.
    if (path[0] == u'.' && path[1] == 0 && prefix_length > 1) {
        --prefix_length;
        path = u"";
    }
    // " \\\n " before the text, room for ":\n" after it.
    int n = rule_path_text(b.dep.prefix, prefix_length, path, b.out_buf + 4, b.out_cap - 6);
    if (n < 0) {
        const char16_t* prefix = absolute ? u"" : b.dep.prefix;
        con::report(con::msg::progress,
                    "left out of the dependency file, make and ninja cannot read its name "
                    "[%s%s]\n",
                    {prefix, path});
        return;
    }
    const std::size_t len = static_cast<std::size_t>(n);
    std::memcpy(b.out_buf, " \\\n ", 4);
    if (!write_bytes(b, b.out.dep, b.out_buf, 4 + len)) return;
    b.out_buf[3] = '\n';
    b.out_buf[4 + len] = ':';
    b.out_buf[5 + len] = '\n';
    write_bytes(b, b.out.dep_phony, b.out_buf + 3, len + 3);
}

void follow_directory_change(res_builder& b, const char16_t* dir) {
    if (b.opt.depfile == nullptr || b.dep.lost) return;
    dependency_state& d = b.dep;
    std::uint32_t n = 0;
    if (is_separator(dir[0]) || (is_letter(dir[0]) && dir[1] == u':')) d.prefix_length = 0;
    const std::size_t dir_length = length(dir);
    // "." changes nothing; anything else is joined with a separator.
    if (dir_length == 1 && dir[0] == u'.') return;
    if (d.prefix_length + dir_length + 2 > res_builder::wide_buffer_units) {
        con::report(con::msg::failure,
                    "dependency file not written: the directory changes are too long [%s]\n",
                    {dir});
        d.lost = true;
        b.out.failed = true;
        return;
    }
    for (; n < dir_length; ++n)
        d.prefix[d.prefix_length + n] = dir[n];
    d.prefix_length += static_cast<std::uint32_t>(dir_length);
    if (!is_separator(d.prefix[d.prefix_length - 1])) d.prefix[d.prefix_length++] = u'/';
    d.prefix[d.prefix_length] = 0;
}

void finish_dependency_file(res_builder& b) {
    if (b.opt.depfile == nullptr || b.out.failed) return;
    if (!write_bytes(b, b.out.dep, rule_end, 1)) return;
    copy_staging(b, b.out.dep_phony, b.out.dep);
}
int rule_path_text(const char16_t* prefix, std::uint32_t prefix_length, const char16_t* path,
                   char* out, std::size_t cap) {
    joined_text text{prefix, prefix_length, path, length(path)};
    path_writer w{out, cap};
    // A path that begins with '~' would be a home directory to make.
    if (text.size() > 0 && text[0] == u'~') {
        w.put('.');
        w.put('/');
    }
    bool open_paren = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'(') open_paren = true;
        if (!put_unit(w, text, i)) return -2;
    }
    // "lib(member)" names a member of an archive to make.
    if (open_paren && text.size() > 0 && text[text.size() - 1] == u')') return -2;
    return w.fits ? static_cast<int>(w.n) : -1;
}
