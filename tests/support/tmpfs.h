// A small memory file system mounted for one test, where the test may
// mount one (root, with the right to mount): file times of any size,
// directories that fill up or turn read-only on demand.
#pragma once

#include <filesystem>
#include <string>

#include "support/harness.h"

namespace test {

class scoped_tmpfs {
  public:
    // options as mount(8) takes them, such as "size=256k,nr_inodes=64".
    explicit scoped_tmpfs(const std::string& options);
    ~scoped_tmpfs();
    scoped_tmpfs(const scoped_tmpfs&) = delete;
    scoped_tmpfs& operator=(const scoped_tmpfs&) = delete;

    // False when it could not be mounted; why_not() says why.
    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    const std::filesystem::path& path() const { return where_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return where_ / name; }
    // Mounts it again read-only (true) or writable; false when that failed.
    bool set_read_only(bool read_only);

  private:
    temp_dir where_;
    std::string options_;
    bool mounted_ = false;
    std::string why_not_;
};

} // namespace test
