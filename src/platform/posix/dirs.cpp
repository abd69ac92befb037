/*
 * Provides the layer's find-first and find-next search over POSIX directories, plus the current
 * directory and file identity. find_first either lists the directory of a wildcard pattern,
 * keeping matches sorted by name, or stats a plain path into a one-entry search. Either way the
 * handle is a heap search object whose first entry is already copied out. find_next hands out the
 * rest in order, and find_close deletes the object. Failures set the layer's last error and return
 * an invalid handle or false.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/posix/backend.h"
#include "platform/posix/utf.h"
#include "platform/wildcard.h"

namespace posix {

namespace {

struct entry {
    std::u16string name;
    std::uint32_t attributes;
};

// One open search: the whole listing, read and sorted when it starts, so
// that every machine and file system delivers the same order.
struct search {
    std::vector<entry> entries;
    // Index of the next entry find_next hands out; find_first leaves it at 1.
    std::size_t next = 0;
};

bool has_wildcard(const char16_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] == u'*' || s[i] == u'?') return true;
    return false;
}

// As wildcard_matches; "*.*" matches every name, as on the system the
// patterns come from.
bool matches(const char16_t* p, std::size_t pn, const char16_t* s, std::size_t sn) {
    // Checked before the general matcher, so names without a dot, such as a directory called src,
    // still match.
    if (pn == 3 && p[0] == u'*' && p[1] == u'.' && p[2] == u'*') return true;
    return wildcard_matches(p, pn, s, sn);
}

// Anything that is neither a directory nor a regular file, such as a socket or device node,
// reports as a device.
std::uint32_t attributes_of(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return sys::attribute_directory;
    if (S_ISREG(st.st_mode)) return sys::attribute_normal;
    return sys::attribute_device;
}

bool copy_name(const std::u16string& name, std::uint32_t attributes, sys::find_data* out) {
    // The name needs room for its terminator as well; on false, out is left unchanged.
    if (name.size() >= sizeof out->name / sizeof out->name[0]) return false;
    std::copy(name.begin(), name.end(), out->name);
    out->name[name.size()] = 0;
    out->attributes = attributes;
    return true;
}

sys::handle list_directory(const std::string& dir, const char16_t* pattern, std::size_t pn,
                           sys::find_data* out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        int err = errno;
        set_errno_error(err, err == ENOENT ? sys::error_path_not_found : errno_to_code(err));
        return sys::invalid_handle;
    }
    auto* s = new search;
    char16_t name[1024];
    // readdir returns null both at the end and on error, so errno is cleared before each call and
    // read after the loop to tell the two apart.
    errno = 0;
    while (struct dirent* e = ::readdir(d)) {
        // Names that do not convert or do not fit the buffer are skipped.
        if (utf8_to_utf16(e->d_name, name, sizeof name / sizeof name[0]) < 0) continue;
        std::size_t n = std::char_traits<char16_t>::length(name);
        if (!matches(pattern, pn, name, n)) continue;
        std::uint32_t attributes;
        if (e->d_type == DT_DIR) {
            attributes = sys::attribute_directory;
        } else if (e->d_type == DT_REG) {
            attributes = sys::attribute_normal;
        } else {
            // Links are followed; a dangling link is listed as a file so
            // that opening it reports what is wrong.
            struct stat st;
            if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0)
                attributes = attributes_of(st);
            else
                attributes = sys::attribute_normal;
        }
        s->entries.push_back({std::u16string(name, n), attributes});
        errno = 0;
    }
    int err = errno;
    ::closedir(d);
    if (err != 0) {
        delete s;
        set_errno_error(err);
        return sys::invalid_handle;
    }
    // No match reports file-not-found rather than handing back an empty search.
    if (s->entries.empty()) {
        delete s;
        set_last_error(sys::error_file_not_found);
        return sys::invalid_handle;
    }
    // Order is by UTF-16 code unit, so "Z.txt" comes before "a.txt".
    std::sort(s->entries.begin(), s->entries.end(),
              [](const entry& a, const entry& b) { return a.name < b.name; });
    copy_name(s->entries[0].name, s->entries[0].attributes, out);
    s->next = 1;
    return reinterpret_cast<sys::handle>(s);
}

} // namespace

sys::handle find_first(const char16_t* pattern, sys::find_data* out) {
    std::size_t len = std::char_traits<char16_t>::length(pattern);
    // The last component is what follows the last separator. A backslash
    // ends a directory part in the tool's own path handling too, so the
    // name reported for a path without wildcards is what follows it.
    std::size_t slash = len, sep = len;
    // One backward pass finds the last '/' and the last separator of either kind. For
    // dir/sub\x.txt, slash is 3 and sep is 7, so without wildcards the name reported is x.txt.
    for (std::size_t i = len; i-- > 0;) {
        if (slash == len && pattern[i] == u'/') slash = i;
        if (sep == len && (pattern[i] == u'/' || pattern[i] == u'\\')) sep = i;
    }
    std::size_t comp = slash == len ? 0 : slash + 1;
    if (has_wildcard(pattern + comp, len - comp)) {
        for (std::size_t i = comp; i < len; ++i) {
            if (pattern[i] == u'\\') {
                // A separator inside the pattern: the search would not
                // name its entries the way the caller builds paths.
                set_last_error(sys::error_invalid_name);
                return sys::invalid_handle;
            }
        }
        std::string dir;
        if (slash == len) {
            dir = ".";
        } else if (slash == 0) {
            dir = "/";
        } else {
            std::u16string d(pattern, slash);
            const char* bytes = path_to_bytes(d.c_str());
            if (!bytes) return sys::invalid_handle;
            dir = bytes;
        }
        return list_directory(dir, pattern + comp, len - comp, out);
    }
    std::size_t name_at = sep == len ? 0 : sep + 1;
    // A path ending in a separator names nothing.
    if (name_at == len) {
        set_last_error(sys::error_file_not_found);
        return sys::invalid_handle;
    }
    const char* bytes = path_to_bytes(pattern);
    if (!bytes) return sys::invalid_handle;
    struct stat st;
    if (::stat(bytes, &st) != 0) {
        int err = errno;
        set_errno_error(err, err == ENOENT ? missing_path_code(bytes) : errno_to_code(err));
        return sys::invalid_handle;
    }
    auto* s = new search;
    // The entry takes the name as the caller spelled it, not as it is stored on disk.
    s->entries.push_back({std::u16string(pattern + name_at, len - name_at), attributes_of(st)});
    if (!copy_name(s->entries[0].name, s->entries[0].attributes, out)) {
        delete s;
        set_last_error(sys::error_filename_exceed_range);
        return sys::invalid_handle;
    }
    s->next = 1;
    return reinterpret_cast<sys::handle>(s);
}

bool find_next(sys::handle h, sys::find_data* out) {
    auto* s = reinterpret_cast<search*>(h);
    // Names too long for find_data are skipped; after the last entry the error is no-more-files.
    while (s->next < s->entries.size()) {
        const entry& e = s->entries[s->next++];
        if (copy_name(e.name, e.attributes, out)) return true;
    }
    set_last_error(sys::error_no_more_files);
    return false;
}

bool find_close(sys::handle h) {
    delete reinterpret_cast<search*>(h);
    return true;
}

// Returns the length without the terminator on success, the size needed including it when cap is
// too small, and 0 on failure. For /tmp, cap 4 returns 5, and cap 5 copies five units and returns
// 4.
std::uint32_t get_current_directory(std::uint32_t cap, char16_t* buf) {
    static char bytes[path_bytes_cap];
    if (!::getcwd(bytes, sizeof bytes)) {
        set_errno_error(errno);
        return 0;
    }
    static char16_t units[path_bytes_cap];
    long n = utf8_to_utf16(bytes, units, sizeof units / sizeof units[0]);
    if (n < 0) {
        set_last_error(sys::error_filename_exceed_range);
        return 0;
    }
    if (static_cast<std::uint32_t>(n) + 1 > cap) return static_cast<std::uint32_t>(n) + 1;
    std::copy(units, units + n + 1, buf);
    return static_cast<std::uint32_t>(n);
}

bool set_current_directory(const char16_t* dir) {
    const char* bytes = path_to_bytes(dir);
    if (!bytes) return false;
    if (::chdir(bytes) != 0) {
        int err = errno;
        // For ENOENT, missing_path_code picks the code by whether the directory holding the path
        // exists.
        set_errno_error(err, err == ENOENT ? missing_path_code(bytes) : errno_to_code(err));
        return false;
    }
    return true;
}

bool get_path_identity(const char16_t* path, sys::file_identity* id, bool* is_directory,
                       bool* is_regular) {
    const char* bytes = path_to_bytes(path);
    if (!bytes) return false;
    struct stat st;
    // stat follows links, so a link and its target report the same device and inode.
    if (::stat(bytes, &st) != 0) {
        set_errno_error(errno);
        return false;
    }
    id->device = st.st_dev;
    id->inode = st.st_ino;
    *is_directory = S_ISDIR(st.st_mode);
    *is_regular = S_ISREG(st.st_mode);
    return true;
}

} // namespace posix
