// Console messages: the one reporting function every message of the run goes
// through, and the shared printers of operating-system errors.
#pragma once

#include <cstdint>

#include "fileio/format.h"

namespace con {

enum class msg : std::uint8_t {
    progress,   // listing and status lines; standard output
    failure,    // something the user asked for did not happen; standard output
    diagnostic, // the memory arena's own lines; standard error
};

// Formats a console message (console flavour of fmt) and writes it. Failure
// messages are counted, so the run can end with an honest exit code.
void report(msg kind, const char* format, fmt::args list = {});

// Number of failure messages printed so far in this process.
unsigned failures();
void reset_failures();

// While set, messages meant for standard output go to standard error: the
// generated source itself is being written to standard output.
void divert_stdout(bool on);
bool stdout_diverted();

// Prints the caption (when not null) with "%ls\n", then
// "   ^ERROR: %u, %ls" with the code and the system's text for it, and
// returns the code. print_error writes a failure to standard output,
// print_error_stderr a diagnostic to standard error.
std::uint32_t print_error(std::uint32_t code, const char16_t* caption);
std::uint32_t print_error_stderr(std::uint32_t code, const char16_t* caption);

} // namespace con
