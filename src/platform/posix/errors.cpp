/*
 * Translates errno values into Win32-style error codes, keeps the last error for the process, and
 * turns codes back into message text. set_errno_error records both the code and the errno behind
 * it. That lets format_message use the text for the exact errno even when several errno values
 * share one code, such as EACCES, EPERM and EISDIR. An errno with no table entry becomes a code
 * that carries it in the low bits under errno_bit. path_to_bytes converts a UTF-16 path into one
 * shared buffer, and missing_path_code tells a missing file from a missing directory.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "platform/posix/backend.h"
#include "platform/posix/utf.h"

namespace posix {

namespace {

// Overwritten by set_last_error and set_errno_error; read back by get_last_error.
std::uint32_t last_error = 0;
// The errno behind the last code that came from one, so that the message
// text is the one for the error that really happened.
std::uint32_t errno_code = 0;
int errno_value = 0;

// Codes for errno values the Win32 numbering has no name for: the
// customer bit with the errno below it.
constexpr std::uint32_t errno_bit = 0x20000000u;

struct mapping {
    int err;
    std::uint32_t code;
};
constexpr mapping mappings[] = {
    {ENOENT, sys::error_file_not_found},
    {ENOTDIR, sys::error_path_not_found},
    {EACCES, sys::error_access_denied},
    {EPERM, sys::error_access_denied},
    {EISDIR, sys::error_access_denied},
    {EMFILE, sys::error_too_many_open_files},
    {ENFILE, sys::error_too_many_open_files},
    {EBADF, sys::error_invalid_handle},
    {ENOMEM, sys::error_not_enough_memory},
    {EEXIST, sys::error_file_exists},
    {EINVAL, sys::error_invalid_parameter},
    {ESPIPE, sys::error_invalid_function},
    {EPIPE, sys::error_broken_pipe},
    {ENOSPC, sys::error_disk_full},
    {EDQUOT, sys::error_disk_full},
    {EFBIG, sys::error_file_too_large},
    {ENAMETOOLONG, sys::error_filename_exceed_range},
    {ENOTEMPTY, sys::error_dir_not_empty},
    {EBUSY, sys::error_busy},
    {ETXTBSY, sys::error_sharing_violation},
    {EROFS, sys::error_write_protect},
    {EXDEV, sys::error_not_same_device},
    {ELOOP, sys::error_cant_resolve_filename},
    {EIO, sys::error_io_device},
    {EAGAIN, sys::error_no_system_resources},
    {ETIMEDOUT, sys::error_timeout},
};

// Prefers the remembered errno when code is the one last set from it, since only errno_value tells
// EPERM apart from EACCES.
int code_to_errno(std::uint32_t code) {
    if (code == errno_code && errno_value != 0) return errno_value;
    // Low 16 bits only: an unlisted errno 95 becomes 0x2000005F and comes back as 95.
    if (code & errno_bit) return static_cast<int>(code & 0xFFFF);
    // First match wins, so error_access_denied gives EACCES, the first entry listed with it.
    for (const mapping& m : mappings)
        if (m.code == code) return m.err;
    return 0;
}

// Shared by every path_to_bytes call, so a returned pointer holds its path only until the next
// call.
char path_bytes[path_bytes_cap];

} // namespace

void set_last_error(std::uint32_t code) {
    last_error = code;
}
std::uint32_t get_last_error() {
    return last_error;
}

std::uint32_t errno_to_code(int err) {
    for (const mapping& m : mappings)
        if (m.err == err) return m.code;
    return errno_bit | static_cast<std::uint32_t>(err);
}

std::uint32_t set_errno_error(int err) {
    return set_errno_error(err, errno_to_code(err));
}

std::uint32_t set_errno_error(int err, std::uint32_t code) {
    errno_code = code;
    errno_value = err;
    last_error = code;
    return code;
}

std::uint32_t format_message(std::uint32_t code, char16_t* buf, std::uint32_t cap) {
    if (cap == 0) return 0;
    std::string text;
    int err = code_to_errno(code);
    // Codes that no errno produces get fixed text; any other code without an errno returns 0 and
    // leaves buf untouched.
    if (code == sys::error_no_more_files) {
        text = "There are no more files.";
    } else if (code == sys::error_not_supported) {
        text = "The request is not supported: not a regular file.";
    } else if (code == sys::error_write_fault) {
        // A write that took fewer bytes than it was given, without a reason.
        text = "The system cannot write to the specified device.";
    } else if (code == sys::error_not_all_assigned) {
        text = "Not all privileges or groups referenced are assigned to the caller.";
    } else if (err != 0) {
        text = std::strerror(err);
    } else {
        return 0;
    }
    text += '\n';
    // A negative result from the conversion is reported as zero characters written.
    long n = utf8_to_utf16(text.c_str(), buf, cap);
    return n < 0 ? 0 : static_cast<std::uint32_t>(n);
}

const char* path_to_bytes(const char16_t* path) {
    if (utf16_to_utf8(path, path_bytes, sizeof path_bytes) < 0) {
        set_last_error(sys::error_filename_exceed_range);
        return nullptr;
    }
    return path_bytes;
}

std::uint32_t missing_path_code(const char* bytes) {
    // The parent decides: "/a/b.txt" stats "/a", "/x" stats "/", and a name without a slash is
    // always file not found.
    const char* slash = std::strrchr(bytes, '/');
    if (!slash) return sys::error_file_not_found;
    std::string dir(bytes, static_cast<std::size_t>(slash - bytes));
    if (dir.empty()) dir = "/";
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return sys::error_file_not_found;
    return sys::error_path_not_found;
}

} // namespace posix
