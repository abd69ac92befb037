/*
 * Mounts a tmpfs on a fresh temporary directory for the object's lifetime, keeping the error text
 * when mounting fails, and remounts it to switch it between read-only and writable.
 */
#include "support/tmpfs.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace test {

scoped_tmpfs::scoped_tmpfs(const std::string& options) : options_(options) {
    if (::mount("vorlen-test", where_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        why_not_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) +
                   "); it takes root with the right to mount";
    }
}

scoped_tmpfs::~scoped_tmpfs() {
    // Detached even while a file in it is still open somewhere.
    if (mounted_) ::umount2(where_.path().c_str(), MNT_DETACH);
}

bool scoped_tmpfs::set_read_only(bool read_only) {
    unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
    // The remount passes the stored options again, so the size and inode limits stay.
    return ::mount("vorlen-test", where_.path().c_str(), "tmpfs", flags, options_.c_str()) == 0;
}

} // namespace test
