/*
 * Runs the tool in a forked child whose standard output and error come back through pipes. The
 * child either execs the built executable or calls the tool's entry directly in the forked copy.
 * run_child makes the pipes and forks, and the child goes through prepare_child before starting
 * the tool either way. The parent then drains both pipes with poll while checking waitpid, and
 * sends SIGKILL once the timeout passes. It returns only after both pipes reach end of file and
 * the child is reaped, giving -1000 for a timeout and -1000 minus the signal number for a crash.
 */
#include "support/child.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/run.h"
#include "platform/posix/utf.h"

namespace test {

namespace {

// The part of a child's start that both kinds of run share: standard
// streams onto the pipes, limits, user, directory. Returns false when the
// child cannot be set up as asked.
bool prepare_child(int in, int out, int err, const std::filesystem::path& dir,
                   const child_options& o) {
    // dup2 leaves the new descriptors 0, 1 and 2 without FD_CLOEXEC, so they survive an exec while
    // every pipe end opened with O_CLOEXEC is closed by it.
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) return false;
    if (o.file_size_limit >= 0) {
        // Soft and hard limit both get the value, so the child cannot raise the limit again.
        rlimit lim{static_cast<rlim_t>(o.file_size_limit), static_cast<rlim_t>(o.file_size_limit)};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return false;
    }
    if (o.gid >= 0 || o.uid >= 0) {
        // Supplementary groups and the group go first, while the process is still privileged:
        // after setuid to another user, setgroups and setgid would fail.
        if (::setgroups(0, nullptr) != 0) return false;
        if (o.gid >= 0 && ::setgid(static_cast<gid_t>(o.gid)) != 0) return false;
        if (o.uid >= 0 && ::setuid(static_cast<uid_t>(o.uid)) != 0) return false;
    }
    // The directory change comes after the user switch, so dir must be reachable as the new user.
    return ::chdir(dir.c_str()) == 0;
}

// What the forked child runs: the tool's entry with the console as the
// executable has it.
[[noreturn]] void run_tool_here(const std::vector<std::string>& args, const child_options& o) {
    // fork copies any console replacement the test process installed, such as console_capture's,
    // so the native writer is put back to reach the pipes.
    sys::api().write_console = sys::native_api().write_console;
    // setup runs after prepare_child, so its replacements see the new directory and user.
    if (o.setup) o.setup();
    std::vector<std::vector<char16_t>> text;
    text.push_back({u'v', u'o', u'r', u'l', u'e', u'n', 0});
    for (const std::string& a : args) {
        // One unit per byte plus the terminator is enough: for each code point, UTF-8 takes at
        // least as many bytes as UTF-16 takes units.
        std::vector<char16_t> units(a.size() + 1);
        posix::utf8_to_utf16(a.c_str(), units.data(), units.size());
        text.push_back(std::move(units));
    }
    // Pointers are taken only after text is complete, so no later push_back can move the buffers
    // they point into.
    std::vector<char16_t*> argv;
    for (auto& t : text)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    // Only the low byte of an exit code reaches the parent, so -1 becomes 255, which run_child
    // maps back.
    int code = run_vorlen(static_cast<int>(text.size()), argv.data());
    ::_exit(code & 0xFF);
}

run_result run_child(const std::vector<std::string>& args, const std::filesystem::path& dir,
                     const child_options& o, bool exec_tool) {
    // in starts as {-1, -1} so the closes after the run skip a pipe that was never made.
    int out[2], err[2], in[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) return {-2000, "", "pipe failed"};
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]);
        return {-2000, "", "pipe failed"};
    }
    if (o.hold_stdin) {
        // A failed pipe, or a failed open of /dev/null below, leaves in[0] at -1; dup2 then fails
        // in the child, which exits with 125.
        if (::pipe2(in, O_CLOEXEC) != 0) in[0] = in[1] = -1;
    } else {
        in[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        // 125 marks a setup failure, apart from the 127 that exec_built_tool uses when exec fails.
        if (!prepare_child(in[0], out[1], err[1], dir, o)) ::_exit(125);
        if (!exec_tool) run_tool_here(args, o);
        exec_built_tool(args);
    }
    ::close(out[1]);
    ::close(err[1]);
    // With the parent's write ends closed, read returns 0 once the child's copies close; otherwise
    // the parent would never see end of file.
    if (in[0] >= 0) ::close(in[0]);

    std::string text[2];
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    bool open[2] = {true, true};
    bool killed = false;
    int status = 0;
    bool reaped = false;
    auto start = std::chrono::steady_clock::now();
    while (open[0] || open[1] || !reaped) {
        if (open[0] || open[1]) {
            // A finished stream gets fd -1, which poll skips.
            for (int i = 0; i < 2; ++i)
                fds[i].fd = open[i] ? (i ? err[0] : out[0]) : -1;
            ::poll(fds, 2, 20);
            for (int i = 0; i < 2; ++i) {
                // POLLHUP and POLLERR also lead to a read, so end of file is seen as a read of 0
                // bytes.
                if (!open[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buf[65536];
                ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                // EINTR leaves the stream open for the next round; end of file or any other error
                // closes it.
                if (n > 0)
                    text[i].append(buf, static_cast<std::size_t>(n));
                else if (n == 0 || errno != EINTR)
                    open[i] = false;
            }
        } else {
            ::usleep(2000);
        }
        // WNOHANG keeps the pipes draining; the child may be reaped before its pipes close if
        // something it started still holds them.
        if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        // The clock counts from just after the fork. SIGKILL is sent once, and the loop goes on
        // until the dead child's pipes close and it is reaped.
        if (!reaped && !killed &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
                o.timeout_seconds) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    // The unwritten stdin pipe stays open until here, so a read in the child blocks for the whole
    // run instead of seeing end of file.
    if (in[1] >= 0) ::close(in[1]);
    if (killed) return {-1000, text[0], text[1] + "\n[test harness: killed after timeout]"};
    // A child ended by signal 11 gives -1000 - 11 = -1011, which crashed() detects as below -1000.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    // Exit codes are bytes on this system: -1 arrives as 255.
    if (code == 255) code = -1;
    return {code, text[0], text[1]};
}

} // namespace

run_result run_exe(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const child_options& options) {
    return run_child(args, dir, options, true);
}

run_result run_forked(const std::vector<std::string>& args, const std::filesystem::path& dir,
                      const child_options& options) {
    return run_child(args, dir, options, false);
}

} // namespace test
