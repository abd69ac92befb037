/*
 * Moves console text between the tool's UTF-16 strings and the standard streams as UTF-8. It also
 * reads standard input a byte at a time and reports whether a tracer is attached.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/posix/backend.h"
#include "platform/posix/utf.h"

namespace posix {

void write_console(sys::std_stream which, const char16_t* text, std::size_t units) {
    int fd = which == sys::std_error ? 2 : 1;
    char bytes[4096];
    // Pieces of at most 1,024 units fit the buffer whatever they hold; a
    // surrogate pair is never split between two pieces.
    while (units > 0) {
        std::size_t n = units < 1024 ? units : 1024;
        // 1,024 units need at most 4,096 UTF-8 bytes. A trailing high surrogate is held back for
        // the next piece.
        if (n < units && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
        long len = utf16_to_utf8(text, n, bytes, sizeof bytes);
        if (len < 0) return;
        const char* p = bytes;
        while (len > 0) {
            ssize_t w = ::write(fd, p, static_cast<std::size_t>(len));
            if (w < 0 && errno == EINTR) continue;
            // A write error other than EINTR, or a write that makes no progress, abandons the rest
            // quietly.
            if (w <= 0) return;
            p += w;
            len -= w;
        }
        text += n;
        units -= n;
    }
}

int read_console_char() {
    unsigned char c;
    ssize_t n;
    do {
        n = ::read(0, &c, 1);
    } while (n < 0 && errno == EINTR);
    // Returns -1 at end of input or on error.
    return n == 1 ? c : -1;
}

// Reads the TracerPid line; a missing file or a missing line counts as not traced.
bool is_debugger_present() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1) break;
    std::fclose(f);
    return tracer != 0;
}

} // namespace posix
