/*
 * Core harness for the tests: UTF-8 and UTF-16 conversion, in-process runs with console output
 * captured, POSIX child runs whose output goes through temporary files, temporary directories, a
 * scoped working directory, and file helpers. console_capture swaps write_console in the system
 * table for capture_write and puts it back when destroyed. All captures share one static pair of
 * buffers, and each new capture clears it. run_in_process and run_in::go build a UTF-16 argument
 * list that starts with the program name and call run_vorlen. temp_dir's destructor gives back
 * owner permissions before removing the tree, then falls back to rm -rf on POSIX.
 */
#include "support/harness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "driver/run.h"

namespace test {

namespace {

// Index 0 holds standard output and index 1 standard error; every console_capture shares them.
std::u16string captured[2];

void capture_write(sys::std_stream which, const char16_t* text, std::size_t units) {
    // Any stream other than std_error goes to the output buffer.
    captured[which == sys::std_error ? 1 : 0].append(text, units);
}

std::string slurp(const std::filesystem::path& p) {
    // A missing file leaves nothing to copy, so the result is empty.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

std::u16string utf16(const std::string& s) {
    std::u16string out;
    // The lead byte alone sets the length; continuation bytes contribute their low six bits
    // without being checked.
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp;
        int n;
        if (c < 0x80)
            cp = c, n = 1;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, n = 2;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, n = 3;
        else
            cp = c & 0x07, n = 4;
        // A sequence cut short by the end of s decodes from the bytes present; i still moves past
        // the end and ends the loop.
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        // U+1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        // A high surrogate joins the next unit. A high surrogate at the very end, or a lone low
        // one, is written as three bytes.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The destructor restores only write_console from saved_, so other replacements made during the
// capture stay in place. clear() drops any text left from an earlier capture.
console_capture::console_capture() : saved_(sys::api()) {
    clear();
    sys::api().write_console = capture_write;
}
console_capture::~console_capture() {
    sys::api().write_console = saved_.write_console;
}
std::string console_capture::out() const {
    return utf8(captured[0]);
}
std::string console_capture::err() const {
    return utf8(captured[1]);
}
void console_capture::clear() {
    captured[0].clear();
    captured[1].clear();
}

// cap puts the console back on return, after out() and err() have read the text.
run_result run_in_process(const std::vector<std::string>& args) {
    console_capture cap;
    std::vector<std::u16string> text;
    text.push_back(u"vorlen");
    for (const std::string& a : args)
        text.push_back(utf16(a));
    std::vector<char16_t*> argv;
    // Pointers are taken only after every string is in text, and data() is writable since C++17.
    for (std::u16string& t : text)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    int code = run_vorlen(static_cast<int>(text.size()), argv.data());
    return {code, cap.out(), cap.err()};
}

#ifndef _WIN32
// The POSIX forms of the process, temporary directory and file time helpers;
// harness_win32.cpp has the Windows ones.
run_result run_exe(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   double timeout_seconds) {
    // io holds the two output files and is removed on return, after they are read.
    temp_dir io;
    std::filesystem::path out = io / "stdout", err = io / "stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
        // 126 marks a failed directory change, apart from exec's 127.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int in = ::open("/dev/null", O_RDONLY);
        // Output goes to files rather than pipes, so the child never blocks on a full pipe while
        // the parent only waits for it.
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        exec_built_tool(args);
    }
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The parent checks without blocking every 2 ms until the child exits or time runs out.
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
            timeout_seconds) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The blocking waitpid reaps the killed child before its files are read.
            return {-1000, slurp(out), slurp(err) + "\n[test harness: killed after timeout]"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child ended by SIGABRT (6) gives -1006.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    // Exit codes are bytes on this system: -1 arrives as 255.
    if (code == 255) code = -1;
    return {code, slurp(out), slurp(err)};
}

void exec_built_tool(const std::vector<std::string>& args) {
    // argv[0] is the executable's path; all keeps the strings alive until execv.
    std::vector<std::string> all{VORLEN_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(VORLEN_EXE, argv.data());
    ::_exit(127);
}

temp_dir::temp_dir() {
    // mkdtemp replaces the X characters in place and creates the directory for the owner only.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vorlen-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    // When mkdtemp fails, the path stays empty.
    path_ = made ? std::filesystem::path(made) : std::filesystem::path();
}
#endif

temp_dir::~temp_dir() {
    std::error_code ec;
    // Give back any permission a test took away, so everything goes.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Only real directories get owner permissions added, so listing and removal can enter
        // them; symlink targets are left alone.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The iterator never yields the root, so it is handled here.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
#ifndef _WIN32
    // Both walks above hold a descriptor for each level, so a tree deeper
    // than the descriptor limit stays; rm walks any depth.
    if (std::filesystem::exists(path_, ec)) {
        std::string command = "rm -rf '" + path_.string() + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", path_.c_str());
    }
#endif
}

// saved_ is read before the change, so the destructor can return to it.
scoped_cwd::scoped_cwd(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}
scoped_cwd::~scoped_cwd() {
    std::filesystem::current_path(saved_);
}

std::string read_file(const std::filesystem::path& p) {
    return slurp(p);
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void run_in::go(const std::vector<std::string>& args) {
    scoped_cwd cwd(dir.path());
    result = run_in_process(args);
    // Files the run did not write read as empty strings.
    cpp = read_file(dir / "out.cpp");
    h = read_file(dir / "out.h");
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string random_bytes(std::size_t n, std::uint32_t seed) {
    // The standard fixes mt19937's sequence for a seed, so the bytes match on every platform; each
    // byte is the low 8 bits of one draw.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

#ifndef _WIN32
// Access and modification times both get the value; AT_SYMLINK_NOFOLLOW sets a symlink's own times
// instead of its target's.
void set_mtime(const std::filesystem::path& p, long long seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}
#endif

void set_all_mtimes(const std::filesystem::path& dir, long long seconds) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) set_mtime(e.path(), seconds);
}

file_stamp stamp_of(const std::filesystem::path& p) {
    file_stamp s;
    bool is_dir = false, is_regular = false;
    std::u16string name = utf16(p.string());
    // EXPECT_TRUE records a test failure naming the path and lets the test go on.
    EXPECT_TRUE(sys::native_api().get_path_identity(name.c_str(), &s.id, &is_dir, &is_regular))
        << p;
    // The identity comes from the system layer and the time from std::filesystem.
    s.time = std::filesystem::last_write_time(p);
    return s;
}

} // namespace test
