#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/backend.h"

namespace posix {

namespace {

// The standard handles as later get_std_handle calls see them; set_std_handle
// changes only this table, never the descriptors themselves, so a file that
// already holds descriptor 1 keeps writing where it did.
sys::handle std_table[3] = {0, 1, 2};

int fd_of(sys::handle h) {
    return static_cast<int>(h);
}

// The status of the file last opened for reading only, taken right after
// its open; the size, time and identity asked of that handle answer from it
// until it is first read or closed. The tool asks all three of every file
// it embeds before reading it, so this spares two system calls per file;
// what it asks after reading (whether the file changed meanwhile) is asked
// of the system.
struct {
    int fd = -1;
    struct stat st;
} opened;

// The status of the open file fd, from the one taken at its open when there
// is one.
int status_of(int fd, struct stat* st) {
    if (fd >= 0 && fd == opened.fd) {
        *st = opened.st;
        return 0;
    }
    return ::fstat(fd, st);
}

bool fail_errno() {
    set_errno_error(errno);
    return false;
}

// An unnamed file in the directory of path, or -1 when the file system
// cannot make one (the caller then creates the name and unlinks it).
int open_nameless(const char* path, int mode) {
    return ::open(directory_of(path).c_str(),
                  (mode & ~(O_WRONLY | O_NONBLOCK)) | O_RDWR | O_TMPFILE, 0600);
}

// Where unnamed files cannot be made: a new file under path, or under path
// with a number added when that name is taken, unlinked at once.
int open_fresh_and_unlink(const char* path, int mode) {
    static char name[path_bytes_cap + 16];
    std::size_t n = std::strlen(path);
    if (n + 16 > sizeof name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(name, path, n + 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (attempt > 0) std::snprintf(name + n, 16, ".%d", attempt);
        int fd = ::open(name, mode | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::unlink(name);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

sys::handle create_file(const char16_t* name, std::uint32_t access, std::uint32_t disposition,
                        std::uint32_t flags) {
    const char* path = path_to_bytes(name);
    if (!path) return sys::invalid_handle;
    int mode;
    bool reads = (access & (sys::generic_read | sys::generic_all)) != 0;
    bool writes = (access & (sys::generic_write | sys::generic_all)) != 0;
    if (reads && writes)
        mode = O_RDWR;
    else if (writes)
        mode = O_WRONLY;
    else
        mode = O_RDONLY;
    mode |= O_CLOEXEC;
    // Opening for reading never waits for a writer (a FIFO would block the
    // run forever); the flag is cleared again once the file is open.
    if (!writes) mode |= O_NONBLOCK;

    int fd = -1;
    bool existed = false;
    bool created = false;
    if ((flags & sys::flag_delete_on_close) && disposition == sys::create_always && writes) {
        // A file that is gone when closed needs no name at all: made
        // nameless in the directory the name points into, it never shows in
        // a listing and never touches a file that happens to have that name.
        fd = open_nameless(path, mode);
        if (fd < 0) fd = open_fresh_and_unlink(path, mode);
        if (fd >= 0) {
            set_last_error(sys::error_success);
            return fd;
        }
        set_errno_error(errno);
        return sys::invalid_handle;
    }
    switch (disposition) {
    case sys::create_always:
    case sys::open_always:
        fd = ::open(path, mode | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            created = true;
        } else if (errno == EEXIST) {
            existed = true;
            int trunc = disposition == sys::create_always ? O_TRUNC : 0;
            fd = ::open(path, mode | trunc);
        }
        break;
    case sys::open_existing:
        fd = ::open(path, mode);
        break;
    default:
        set_last_error(sys::error_invalid_parameter);
        return sys::invalid_handle;
    }
    if (fd < 0) {
        int err = errno;
        if (err == ENOENT)
            // With O_CREAT a missing file cannot be the reason: the
            // directory is.
            set_errno_error(err, created || disposition != sys::open_existing
                                     ? sys::error_path_not_found
                                     : missing_path_code(path));
        else
            set_errno_error(err);
        return sys::invalid_handle;
    }
    if (!writes) {
        // Only regular files and directories are read: a FIFO, socket or
        // device that took a listed file's place could block the run. The
        // status stays for the size, time and identity asked next.
        opened.fd = -1;
        bool status = ::fstat(fd, &opened.st) == 0;
        if (status && !S_ISREG(opened.st.st_mode) && !S_ISDIR(opened.st.st_mode)) {
            ::close(fd);
            set_last_error(sys::error_not_supported);
            return sys::invalid_handle;
        }
        if (status) opened.fd = fd;
        // O_NONBLOCK changes nothing for a regular file.
        if (!status || !S_ISREG(opened.st.st_mode)) {
            int fl = ::fcntl(fd, F_GETFL);
            if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
        }
    }
    if ((flags & sys::flag_delete_on_close) && created) {
        // Gone from the directory at once: it never shows in a listing and
        // nothing is left behind even after a crash.
        ::unlink(path);
    }
    set_last_error(existed ? sys::error_already_exists : sys::error_success);
    return fd;
}

sys::handle get_std_handle(sys::std_stream which) {
    if (which > sys::std_error) {
        set_last_error(sys::error_invalid_parameter);
        return sys::invalid_handle;
    }
    sys::handle h = std_table[which];
    if (h < 0 || ::fcntl(fd_of(h), F_GETFD) < 0) {
        set_last_error(sys::error_invalid_handle);
        return sys::invalid_handle;
    }
    return h;
}

bool set_std_handle(sys::std_stream which, sys::handle h) {
    if (which > sys::std_error) {
        set_last_error(sys::error_invalid_parameter);
        return false;
    }
    std_table[which] = h;
    return true;
}

bool read_file(sys::handle h, void* buf, std::uint32_t count, std::uint32_t* done) {
    // What the file holds may change from here on: its size and time are
    // asked of the system again.
    if (fd_of(h) == opened.fd) opened.fd = -1;
    // Like a read of a file on Win32: the whole count unless the end of the
    // data comes first, also from pipes that deliver in pieces.
    char* p = static_cast<char*>(buf);
    std::uint32_t got = 0;
    while (got < count) {
        ssize_t n = ::read(fd_of(h), p + got, count - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            *done = got;
            return fail_errno();
        }
        if (n == 0) break;
        got += static_cast<std::uint32_t>(n);
    }
    *done = got;
    return true;
}

bool write_file(sys::handle h, const void* data, std::uint32_t count, std::uint32_t* done) {
    const char* p = static_cast<const char*>(data);
    std::uint32_t put = 0;
    while (put < count) {
        ssize_t n = ::write(fd_of(h), p + put, count - put);
        if (n < 0) {
            if (errno == EINTR) continue;
            *done = put;
            return fail_errno();
        }
        if (n == 0) {
            *done = put;
            set_last_error(sys::error_write_fault);
            return false;
        }
        put += static_cast<std::uint32_t>(n);
    }
    *done = put;
    return true;
}

bool set_file_pointer(sys::handle h, sys::seek_origin origin) {
    int whence = origin == sys::seek_begin ? SEEK_SET
                 : origin == sys::seek_end ? SEEK_END
                                           : SEEK_CUR;
    if (::lseek(fd_of(h), 0, whence) < 0) return fail_errno();
    return true;
}

bool set_end_of_file(sys::handle h) {
    off_t pos = ::lseek(fd_of(h), 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(fd_of(h), pos) != 0) return fail_errno();
    return true;
}

bool get_file_size(sys::handle h, std::int64_t* size) {
    struct stat st;
    if (status_of(fd_of(h), &st) != 0) return fail_errno();
    *size = st.st_size;
    return true;
}

std::uint64_t unix_to_file_time(std::int64_t seconds, std::int64_t nanoseconds) {
    // 1601-01-01 to 1970-01-01 is 11,644,473,600 seconds. A file time counts
    // 100-nanosecond units below 2^63: from 1601 to 14 September 30828.
    // Every step stays inside the range of its type, whatever the time.
    constexpr std::int64_t epoch_gap = 11644473600LL;
    constexpr std::uint64_t units_per_second = 10'000'000;
    constexpr std::uint64_t largest = std::uint64_t{INT64_MAX};
    constexpr std::uint64_t out_of_range = largest + 1;
    constexpr std::int64_t last_second = static_cast<std::int64_t>(largest / units_per_second);
    if (seconds < -epoch_gap || seconds > last_second - epoch_gap) return out_of_range;
    if (nanoseconds < 0 || nanoseconds > 999'999'999) nanoseconds = 0;
    const std::uint64_t units = static_cast<std::uint64_t>(seconds + epoch_gap) * units_per_second +
                                static_cast<std::uint64_t>(nanoseconds) / 100;
    return units > largest ? out_of_range : units;
}

bool get_file_time(sys::handle h, std::uint64_t* last_write) {
    struct stat st;
    if (status_of(fd_of(h), &st) != 0) return fail_errno();
    *last_write = unix_to_file_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return true;
}

bool get_file_identity(sys::handle h, sys::file_identity* id) {
    struct stat st;
    if (status_of(fd_of(h), &st) != 0) return fail_errno();
    id->device = st.st_dev;
    id->inode = st.st_ino;
    return true;
}

bool close_handle(sys::handle h) {
    if (fd_of(h) == opened.fd) opened.fd = -1;
    forget_new_output(fd_of(h));
    if (::close(fd_of(h)) != 0) return fail_errno();
    return true;
}

} // namespace posix
