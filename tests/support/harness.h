// Test harness: runs the tool in-process with the console captured and
// system calls replaceable, or as a real process; temporary trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys.h"

namespace test {

// Restores the system layer's table when it goes out of scope, so a test
// can replace single calls with `api().<call> = ...`.
class scoped_api {
  public:
    scoped_api() : saved_(sys::api()) {}
    ~scoped_api() { sys::api() = saved_; }
    sys::api_table& operator*() { return sys::api(); }
    sys::api_table* operator->() { return &sys::api(); }

  private:
    sys::api_table saved_;
};

// Captures what the tool writes to the console, as UTF-8.
class console_capture {
  public:
    console_capture();
    ~console_capture();
    std::string out() const;
    std::string err() const;
    void clear();

  private:
    sys::api_table saved_;
};

struct run_result {
    int exit_code;
    std::string out;
    std::string err;
};

// Runs the tool's entry in this process, console captured. The
// arguments exclude the program name.
run_result run_in_process(const std::vector<std::string>& args);

// Runs the built executable in dir with the arguments; standard input is
// empty.
run_result run_exe(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   double timeout_seconds = 120);

// A fresh directory, removed with everything in it at the end.
class temp_dir {
  public:
    temp_dir();
    ~temp_dir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Changes the current directory for the scope.
class scoped_cwd {
  public:
    explicit scoped_cwd(const std::filesystem::path& dir);
    ~scoped_cwd();

  private:
    std::filesystem::path saved_;
};

// One in-process run of the tool in a fresh temporary directory, with
// the out.cpp and out.h it wrote there (empty when missing).
struct run_in {
    temp_dir dir;
    run_result result;
    std::string cpp, h;
    void go(const std::vector<std::string>& args);
};

std::string read_file(const std::filesystem::path& p);
// The names of the entries of a directory, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);
// Writes the file anew, making the directories above it first.
void write_file(const std::filesystem::path& p, const std::string& bytes);
// n bytes from a generator seeded with seed: the same bytes for the same
// seed on every run.
std::string random_bytes(std::size_t n, std::uint32_t seed);
// Sets the last-write time of a file, in seconds since 1970 UTC.
void set_mtime(const std::filesystem::path& p, long long seconds);
// Sets it on every file below dir.
void set_all_mtimes(const std::filesystem::path& dir, long long seconds);
std::u16string utf16(const std::string& utf8);

// Which file a path names, and when it was last written: a file left
// untouched keeps both.
struct file_stamp {
    sys::file_identity id{};
    std::filesystem::file_time_type time{};
    bool operator==(const file_stamp&) const = default;
};
file_stamp stamp_of(const std::filesystem::path& p);
#ifndef _WIN32
// In a forked child: replaces the process with the built executable,
// given args; exits with 127 when that fails.
[[noreturn]] void exec_built_tool(const std::vector<std::string>& args);
#endif
std::string utf8(const std::u16string& text);

} // namespace test
