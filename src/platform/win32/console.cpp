// Console text: UTF-16 through WriteConsoleW when the stream is a console,
// UTF-8 bytes through WriteFile when it is redirected to a file or a pipe.
#include "platform/win32/backend.h"
#include "platform/win32/win.h"

namespace win32 {

namespace {

struct stream {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool console = false;
};
// Standard output and standard error as the process started with them.
stream streams[2];
bool captured = false;

stream capture(DWORD id) {
    stream s;
    s.handle = GetStdHandle(id);
    DWORD mode;
    s.console = s.handle != nullptr && s.handle != INVALID_HANDLE_VALUE &&
                GetConsoleMode(s.handle, &mode) != 0;
    return s;
}

bool is_high_surrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// The length of the next piece of at most max units, never ending between
// the two halves of a surrogate pair.
std::size_t piece(const char16_t* text, std::size_t units, std::size_t max) {
    std::size_t n = units < max ? units : max;
    if (n < units && n > 1 && is_high_surrogate(text[n - 1])) --n;
    return n;
}

bool write_all(HANDLE h, const char* p, std::size_t len) {
    while (len > 0) {
        DWORD n = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(len), &n, nullptr) || n == 0) return false;
        p += n;
        len -= n;
    }
    return true;
}

} // namespace

void capture_std_streams() {
    if (captured) return;
    DWORD saved = GetLastError();
    streams[0] = capture(STD_OUTPUT_HANDLE);
    streams[1] = capture(STD_ERROR_HANDLE);
    captured = true;
    SetLastError(saved);
}

void write_text(sys::handle h, bool console, const char16_t* text, std::size_t units) {
    HANDLE out = to_native(h);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    // Whatever happens here, the caller's last error stays as it was.
    DWORD saved = GetLastError();
    if (console) {
        while (units > 0) {
            std::size_t n = piece(text, units, 8192);
            DWORD done = 0;
            if (!WriteConsoleW(out, text, static_cast<DWORD>(n), &done, nullptr) || done == 0)
                break;
            text += done;
            units -= done;
        }
    } else {
        // Pieces of at most 1,024 units need at most 3 bytes a unit. A lone
        // surrogate becomes U+FFFD, so the bytes are always valid UTF-8.
        char bytes[3 * 1024];
        while (units > 0) {
            std::size_t n = piece(text, units, 1024);
            int len = WideCharToMultiByte(CP_UTF8, 0, wide(text), static_cast<int>(n), bytes,
                                          static_cast<int>(sizeof bytes), nullptr, nullptr);
            if (len <= 0 || !write_all(out, bytes, static_cast<std::size_t>(len))) break;
            text += n;
            units -= n;
        }
    }
    SetLastError(saved);
}

void write_console(sys::std_stream which, const char16_t* text, std::size_t units) {
    capture_std_streams();
    const stream& s = streams[which == sys::std_error ? 1 : 0];
    write_text(to_layer(s.handle), s.console, text, units);
}

int read_console_char() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return -1;
    DWORD mode, n = 0;
    if (GetConsoleMode(in, &mode)) {
        wchar_t c;
        return ReadConsoleW(in, &c, 1, &n, nullptr) && n == 1 ? static_cast<int>(c) : -1;
    }
    unsigned char b;
    return ReadFile(in, &b, 1, &n, nullptr) && n == 1 ? b : -1;
}

bool is_debugger_present() {
    return IsDebuggerPresent() != 0;
}

} // namespace win32
