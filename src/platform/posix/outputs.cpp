// New output files and the lock of their directory. A new file is made
// without a name (O_TMPFILE) in its target's directory, so that it vanishes
// with the process whatever ends it; it gets a name only when it is put in
// place, and that name is at once renamed over the target. Where the file
// system makes no nameless files, it is made under a fresh name
// (O_EXCL), removed on every exit the process controls: its close, and the
// signals that end a process by default.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/backend.h"

namespace posix {

bool nameless_outputs = true;

namespace {

// The names of new files not yet in place, by descriptor. A signal
// handler reads them, so each entry is made whole before its name is set
// and its name is cleared before the entry is given up.
struct named_output {
    int fd = -1;
    char* volatile name = nullptr;
};
constexpr int max_named = 16;
named_output named[max_named];

void remove_named_files(int signal_number) {
    for (named_output& n : named) {
        char* name = n.name;
        if (name) ::unlink(name);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The signals that end a process by default remove its named new files
// first; a signal the process ignores stays ignored.
void remove_named_files_on_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction act {};
        act.sa_handler = remove_named_files;
        sigemptyset(&act.sa_mask);
        ::sigaction(s, &act, nullptr);
    }
}

named_output* entry_of(int fd) {
    for (named_output& n : named)
        if (n.fd == fd && n.name) return &n;
    return nullptr;
}

bool remember(int fd, const char* name) {
    for (named_output& n : named) {
        if (n.name) continue;
        char* copy = ::strdup(name);
        if (!copy) return false;
        remove_named_files_on_signals();
        n.fd = fd;
        n.name = copy;
        return true;
    }
    return false;
}

void forget(named_output& n) {
    char* name = n.name;
    n.name = nullptr;
    n.fd = -1;
    std::free(name);
}

// A name beside the target that no file has: the target's name, the
// process and a count, ending in .tmp.
void fresh_name(std::string& out, const char* target) {
    static unsigned count = 0;
    char tail[48];
    std::snprintf(tail, sizeof tail, ".%ld-%u.tmp", static_cast<long>(::getpid()), ++count);
    out = target;
    out += tail;
}

// Where a nameless file can later get its name: through /proc.
bool can_be_named(int fd) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::access(proc, F_OK) == 0;
}

sys::handle fail_with(int err) {
    set_errno_error(err, err == ENOENT ? sys::error_path_not_found : errno_to_code(err));
    return sys::invalid_handle;
}

// The file a target names: a symbolic link stays a link, and the file it
// leads to is the one replaced, as a write into the link would have done.
std::string through_links(const char* path) {
    struct stat st;
    if (::lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path, nullptr);
    if (!real) return path;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

} // namespace

std::string directory_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return ".";
    if (slash == path) return "/";
    return std::string(path, static_cast<std::size_t>(slash - path));
}

sys::handle create_new_output(const char16_t* target) {
    const char* bytes = path_to_bytes(target);
    if (!bytes) return sys::invalid_handle;
    std::string path = through_links(bytes);
    struct stat old;
    bool replaces = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    int fd = -1;
    if (nameless_outputs) {
        fd = ::open(directory_of(path.c_str()).c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
        if (fd >= 0 && !can_be_named(fd)) {
            ::close(fd);
            fd = -1;
            errno = EOPNOTSUPP;
        }
        // Any reason but the file system's lack of nameless files is the
        // directory's: missing, not writable, read-only, full.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail_with(errno);
    }
    if (fd < 0) {
        std::string name;
        for (int attempt = 0; fd < 0 && attempt < 1000; ++attempt) {
            fresh_name(name, path.c_str());
            fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) return fail_with(errno);
        }
        if (fd < 0) return fail_with(EEXIST);
        if (!remember(fd, name.c_str())) {
            ::unlink(name.c_str());
            ::close(fd);
            return fail_with(EMFILE);
        }
    }
    // In the target's place, the file keeps the target's permissions.
    if (replaces) (void)::fchmod(fd, old.st_mode & 07777);
    set_last_error(sys::error_success);
    return fd;
}

bool name_new_output(sys::handle h, const char16_t* target) {
    int fd = static_cast<int>(h);
    if (entry_of(fd)) return true;
    const char* bytes = path_to_bytes(target);
    if (!bytes) return false;
    std::string path = through_links(bytes), name;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fresh_name(name, path.c_str());
        int made = ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (made != 0 && errno != EEXIST)
            made = ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (made == 0) {
            if (remember(fd, name.c_str())) return true;
            ::unlink(name.c_str());
            set_errno_error(EMFILE);
            return false;
        }
        if (errno != EEXIST) {
            set_errno_error(errno);
            return false;
        }
    }
    set_errno_error(EEXIST);
    return false;
}

bool replace_with_new_output(sys::handle h, const char16_t* target) {
    named_output* n = entry_of(static_cast<int>(h));
    if (!n) {
        set_last_error(sys::error_invalid_handle);
        return false;
    }
    const char* bytes = path_to_bytes(target);
    if (!bytes) return false;
    if (::rename(n->name, through_links(bytes).c_str()) != 0) {
        set_errno_error(errno);
        return false;
    }
    forget(*n);
    return true;
}

void forget_new_output(int fd) {
    if (named_output* n = entry_of(fd)) {
        ::unlink(n->name);
        forget(*n);
    }
}

sys::handle lock_output_directory(const char16_t* target) {
    const char* bytes = path_to_bytes(target);
    if (!bytes) return sys::invalid_handle;
    int fd = ::open(directory_of(through_links(bytes).c_str()).c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail_with(errno);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // A file system without locks: the runs into it are not
        // serialised, and nothing else is lost.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) break;
        int err = errno;
        ::close(fd);
        return fail_with(err);
    }
    set_last_error(sys::error_success);
    return fd;
}

bool unlock_output_directory(sys::handle lock) {
    if (::close(static_cast<int>(lock)) != 0) {
        set_errno_error(errno);
        return false;
    }
    return true;
}

} // namespace posix
