// Runs of the tool in a child process that may crash, hang, run out of
// file size or lack permissions without taking the test program with it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"

namespace test {

struct child_options {
    // The child is killed after this long; the result then says so.
    double timeout_seconds = 60;
    // RLIMIT_FSIZE of the child in bytes: no file it writes may grow past
    // this (a full disk, as far as the tool can tell); -1 leaves it.
    long long file_size_limit = -1;
    // Run as this user and group (the test must be root to switch); -1
    // keeps the test's own.
    int uid = -1;
    int gid = -1;
    // Standard input is a pipe that stays open and is never written,
    // instead of an empty file: whatever reads it waits.
    bool hold_stdin = false;
    // Called in a forked child just before the tool runs, after the
    // directory change and the switch of user: replaces system calls.
    std::function<void()> setup;
};

// Runs the built executable in dir, as run_exe does, with the limits above
// (setup is not used). Standard output and error are read through pipes,
// so a file size limit does not cut them short.
run_result run_exe(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const child_options& options);

// Runs the tool's entry in a forked copy of this process, in dir, with the
// console writing to the child's own standard output and error and the
// system layer as options.setup leaves it. Arguments are converted from
// UTF-8 as the executable converts them (bytes that are not UTF-8 kept).
run_result run_forked(const std::vector<std::string>& args, const std::filesystem::path& dir,
                      const child_options& options);

// How a child run ended. run_exe and run_forked give the exit code, or
// -1000 when the child was killed after its timeout, or -1000 minus the
// signal that ended it.
inline bool hung(const run_result& r) {
    return r.exit_code == -1000;
}
inline bool crashed(const run_result& r) {
    return r.exit_code < -1000;
}

} // namespace test
