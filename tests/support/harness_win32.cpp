// The Windows forms of the harness's process, temporary directory and file
// time helpers (harness.cpp has the POSIX ones).
#ifdef _WIN32

#include "support/harness.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace test {

namespace {

// One argument as the C runtime of the child splits its command line:
// quoted when it holds a blank or a quote, backslashes doubled before a
// quote and at the end.
std::wstring quoted(const std::wstring& arg) {
    // Left bare only when non-empty and free of blanks, tabs and quotes; an empty argument becomes
    // "" so the child still sees it.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring q = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // n backslashes before a quote become 2n + 1: 2n stand for n literal ones, and the last
        // escapes the quote. Example: a\" becomes a\\\".
        if (c == L'"') backslashes = backslashes * 2 + 1;
        // Backslashes not followed by a quote are copied unchanged.
        q.append(backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    // Trailing backslashes are doubled so they do not escape the closing quote added next.
    q.append(backslashes * 2, L'\\');
    return q + L"\"";
}

std::wstring wide(const std::string& utf8_text) {
    std::u16string u = utf16(utf8_text);
    // wchar_t is 16 bits on Windows, so each UTF-16 unit copies over as it is.
    return std::wstring(u.begin(), u.end());
}

// The tool, found beside this test program as the build lays them out.
std::filesystem::path tool_path() {
    wchar_t self[32768];
    // n counts the characters written, without the terminator; 32768 is the longest path Windows
    // allows.
    DWORD n = GetModuleFileNameW(nullptr, self, sizeof self / sizeof self[0]);
    return std::filesystem::path(std::wstring(self, n)).parent_path() / VORLEN_EXE_FROM_TESTS;
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

HANDLE inheritable(const std::filesystem::path& p, DWORD access, DWORD disposition) {
    // The handle is marked inheritable so the child can take it as a standard stream.
    SECURITY_ATTRIBUTES sa{static_cast<DWORD>(sizeof sa), nullptr, TRUE};
    return CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

run_result run_exe(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   double timeout_seconds) {
    temp_dir io;
    std::filesystem::path out = io / "stdout", err = io / "stderr";
    std::filesystem::path exe = tool_path();
    std::wstring command = quoted(exe.wstring());
    for (const std::string& a : args)
        command += L" " + quoted(wide(a));

    // Standard input is NUL, so a child that reads it gets end of file at once instead of waiting.
    HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE o = inheritable(out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE e = inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = o;
    si.hStdError = e;
    PROCESS_INFORMATION pi{};
    std::wstring cwd = dir.wstring();
    // command.data() is passed because CreateProcessW may write into the command line buffer.
    BOOL started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  cwd.c_str(), &si, &pi);
    // Read before the CloseHandle calls, which could change it.
    DWORD start_error = GetLastError();
    // The parent drops its copies right away, so the child holds the only open handles to the
    // output files.
    CloseHandle(in);
    CloseHandle(o);
    CloseHandle(e);
    if (!started)
        return {-1000, "",
                "[test harness: cannot start " + exe.string() + ", error " +
                    std::to_string(start_error) + "]"};
    // Seconds are converted to milliseconds: 2.5 becomes 2500.
    DWORD waited = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout_seconds * 1000));
    int code;
    std::string note;
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        // Waits for the killed process to end before its output files are read.
        WaitForSingleObject(pi.hProcess, INFINITE);
        code = -1000;
        note = "\n[test harness: killed after timeout]";
    } else {
        DWORD exit_code = 0;
        GetExitCodeProcess(pi.hProcess, &exit_code);
        // Exit codes are 32 bits here: -1 arrives as 0xFFFFFFFF.
        code = static_cast<int>(exit_code);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {code, slurp(out), slurp(err) + note};
}

temp_dir::temp_dir() {
    // Mixes random_device, the process id in the high 32 bits and the clock, so parallel test
    // processes pick different names.
    std::random_device seed;
    std::mt19937_64 gen(
        seed() ^ static_cast<std::uint64_t>(GetCurrentProcessId()) << 32 ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory fails on a name that already exists, so a clash simply tries another; after
    // 100 failures path_ is left unset.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path p = base / ("vorlen-test-" + std::to_string(gen() % 1000000000));
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
}

void set_mtime(const std::filesystem::path& p, long long seconds) {
    // Seconds since 1970 as 100-nanosecond units since 1601.
    ULONGLONG t = static_cast<ULONGLONG>(seconds + 11644473600LL) * 10000000ULL;
    FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
    // FILE_FLAG_BACKUP_SEMANTICS lets directories be opened as well as files.
    HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    // Sets the last access and last write times; the creation time is left as it is.
    SetFileTime(h, nullptr, &ft, &ft);
    CloseHandle(h);
}

} // namespace test

#endif
