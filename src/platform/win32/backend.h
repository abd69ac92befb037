// Internals shared by the files of the Win32 backend: every call of the
// system layer's table (the list in platform/sys.h), each one or a few calls
// of the Win32 API, and the helpers the backend's files share. The thread's
// last error code is the system's own, so get_last_error is GetLastError.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys.h"

namespace win32 {

// The calls of the table, one function each.
#define VORLEN_SYS_DECLARE(result, name, parameters) result name parameters;
VORLEN_SYS_CALLS(VORLEN_SYS_DECLARE)
#undef VORLEN_SYS_DECLARE

// Closes h when it is a new output file (deleting it, as it was not put in
// place); false when it is not one.
bool close_new_output(void* h);

// capture_std_streams remembers the standard output and error handles the
// process started with; write_console writes to those even after
// set_std_handle has replaced the standard output handle.
void capture_std_streams();
// Writes text to h: as UTF-16 when h is a console, else as UTF-8 bytes.
void write_text(sys::handle h, bool console, const char16_t* text, std::size_t units);

} // namespace win32
