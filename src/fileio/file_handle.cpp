#include "fileio/file_handle.h"

#include "fileio/console.h"

namespace {

// Added to every open: front-to-back access, directories openable, normal
// attributes.
constexpr std::uint32_t always_flags =
    sys::flag_sequential_scan | sys::flag_backup_semantics | sys::attribute_normal;
constexpr std::uint32_t write_intent = sys::generic_write | sys::generic_all;

} // namespace

void make_caption(char16_t (&caption)[512], const char16_t* operation, const char16_t* name) {
    std::size_t n = 0;
    for (const char16_t* p = operation; *p && n < 64; ++p)
        caption[n++] = *p;
    caption[n++] = u'(';
    constexpr std::size_t room = 512 - 1 - 1 - 3; // ")", terminator, "..."
    std::size_t i = 0;
    while (name[i] && n < room)
        caption[n++] = name[i++];
    if (name[i])
        for (int k = 0; k < 3; ++k)
            caption[n++] = u'.';
    caption[n++] = u')';
    caption[n] = 0;
}

bool is_std_alias(const char16_t* name) {
    if (name[0] == u'-' && name[1] == 0) return true;
    if (name[0] == u'c' && name[1] == u'o' && name[2] == u'n' && name[3] == 0) return true;
    return name[0] == u'C' && name[1] == u'O' && name[2] == u'N' && name[3] == 0;
}

void file_handle::clear() {
    h_file = sys::invalid_handle;
    is_open = false;
    silent = false;
    last_error = 0;
    write_error = 0;
    names_only = false;
}

file_handle::file_handle() {
    clear();
}

file_handle::~file_handle() {
    if (is_open) close();
    clear();
}

std::int32_t file_handle::open(const char16_t* name, std::uint32_t access,
                               std::uint32_t disposition, std::uint32_t flags) {
    return open_as(name, access, disposition, flags, 0);
}

std::int32_t file_handle::open_as(const char16_t* name, std::uint32_t access,
                                  std::uint32_t disposition, std::uint32_t flags,
                                  std::uint32_t create_failure) {
    const sys::api_table& os = sys::api();
    flags |= always_flags;
    os.set_last_error(0);
    last_error = 0;
    bool writes = (access & write_intent) != 0;

    if (!names_only && !is_open && is_std_alias(name)) {
        h_file = os.get_std_handle(writes ? sys::std_output : sys::std_input);
        if (h_file != sys::invalid_handle) {
            is_open = true;
            if (writes) {
                // From here on the process's standard output is its standard
                // error, so no message lands inside the generated text.
                os.set_std_handle(sys::std_output, os.get_std_handle(sys::std_error));
                con::divert_stdout(true);
            }
            return 0;
        }
    }

    sys::handle h = os.create_file(name, access, disposition, flags);
    if (h != sys::invalid_handle) {
        h_file = h;
        is_open = true;
        if (disposition == sys::create_always || disposition == sys::open_always)
            last_error = os.get_last_error();
        if (create_failure != 0 && os.set_end_of_file(h_file) == false) {
            // The file was asked for empty; a tail of its old content must
            // not survive. If it cannot be cut, the open has failed.
            std::uint32_t code = os.get_last_error();
            close();
            return open_failed(name, code);
        }
        return 0;
    }

    std::uint32_t code = os.get_last_error();
    // A file that is gone when closed is always made new: it never takes
    // over an existing file, so it is not retried as one.
    if (writes && disposition == sys::create_always && code != sys::error_file_not_found &&
        !(flags & sys::flag_delete_on_close)) {
        if (is_open) return -1;
        return open_as(name, access, sys::open_existing, flags & ~always_flags, code);
    }
    // No file to open after a create that failed: the create's reason
    // (access denied, read-only, disk full) is what went wrong.
    if (create_failure != 0 && code == sys::error_file_not_found) code = create_failure;
    return open_failed(name, code);
}

std::int32_t file_handle::open_new(const char16_t* target) {
    if (is_open) return -1;
    last_error = 0;
    sys::handle h = sys::api().create_new_output(target);
    if (h == sys::invalid_handle) return open_failed(target, sys::api().get_last_error());
    h_file = h;
    is_open = true;
    return 0;
}

std::int32_t file_handle::open_failed(const char16_t* name, std::uint32_t code) {
    h_file = sys::invalid_handle;
    if (!silent) {
        char16_t caption[512];
        make_caption(caption, u"open", name);
        con::print_error(code, caption);
    }
    last_error = code;
    return static_cast<std::int32_t>(code);
}

std::int32_t file_handle::close() {
    if (!is_open) return -1;
    is_open = false;
    sys::api().close_handle(h_file);
    h_file = sys::invalid_handle;
    return 0;
}

std::int32_t file_handle::read(void* buf, std::uint32_t count) {
    std::uint32_t done = 0;
    if (sys::api().read_file(h_file, buf, count, &done)) return static_cast<std::int32_t>(done);
    last_error = sys::api().get_last_error();
    return -1;
}

std::int32_t file_handle::write(const void* data, std::uint32_t count) {
    std::uint32_t done = 0;
    if (sys::api().write_file(h_file, data, count, &done)) {
        if (done >= count) return static_cast<std::int32_t>(count);
        // Fewer bytes than asked for is a failure too: the text is lost.
        write_error = sys::error_write_fault;
        return -1;
    }
    write_error = sys::api().get_last_error();
    return -1;
}

std::uint32_t file_handle::seek(sys::seek_origin origin) {
    last_error = sys::api().set_file_pointer(h_file, origin) ? 0 : sys::api().get_last_error();
    return last_error;
}

std::uint32_t file_handle::set_eof() {
    write_error = sys::api().set_end_of_file(h_file) ? 0 : sys::api().get_last_error();
    return write_error;
}

std::int64_t file_handle::get_size() {
    std::int64_t size = 0;
    if (sys::api().get_file_size(h_file, &size)) {
        last_error = 0;
        return size;
    }
    last_error = sys::api().get_last_error();
    return -1;
}

std::uint32_t file_handle::get_time(std::uint64_t* last_write) {
    last_error = sys::api().get_file_time(h_file, last_write) ? 0 : sys::api().get_last_error();
    return last_error;
}
