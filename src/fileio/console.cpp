/*
 * Every console message passes through report, which counts failures, formats into one shared wide
 * buffer and writes the result through the system layer. The diverted flag set by divert_stdout
 * sends output-bound messages to standard error. The two error printers look up the system's text
 * for a code, then report the caption and the code as messages of their kind.
 */
#include "fileio/console.h"

#include "platform/sys.h"

namespace con {

namespace {

unsigned failure_count = 0;
bool diverted = false;

// Room for any message: the longest carry two paths of 65,536 units.
char16_t line[3 * 65536 + 1024];

void emit(msg kind, const char16_t* text, std::size_t units) {
    // Diagnostics always go to standard error; the other kinds follow them there only while
    // diverted.
    sys::std_stream to = kind == msg::diagnostic || diverted ? sys::std_error : sys::std_output;
    sys::api().write_console(to, text, units);
}

std::uint32_t print_error_to(msg kind, std::uint32_t code, const char16_t* caption) {
    static char16_t text[4096];
    std::uint32_t n = sys::api().format_message(code, text, sizeof text / sizeof text[0]);
    if (caption) report(kind, "%ls\n", {caption});
    // When format_message returns zero, a null string is passed in place of the system's text.
    report(kind, "   ^ERROR: %u, %ls", {code, n ? static_cast<const char16_t*>(text) : nullptr});
    return code;
}

} // namespace

void report(msg kind, const char* format, fmt::args list) {
    // Counted before formatting, so a failure still counts even when no text of it can be written.
    if (kind == msg::failure) ++failure_count;
    int n = fmt::wide(line, sizeof line / sizeof line[0], format, list);
    if (n < 0) {
        // A message that cannot be formatted still says that something
        // happened: its format text stands in for it.
        n = fmt::wide(line, sizeof line / sizeof line[0], "%hs", {format});
        if (n < 0) return;
    }
    emit(kind, line, static_cast<std::size_t>(n));
}

unsigned failures() {
    return failure_count;
}
void reset_failures() {
    failure_count = 0;
}

void divert_stdout(bool on) {
    diverted = on;
}
bool stdout_diverted() {
    return diverted;
}

std::uint32_t print_error(std::uint32_t code, const char16_t* caption) {
    return print_error_to(msg::failure, code, caption);
}

std::uint32_t print_error_stderr(std::uint32_t code, const char16_t* caption) {
    return print_error_to(msg::diagnostic, code, caption);
}

} // namespace con
