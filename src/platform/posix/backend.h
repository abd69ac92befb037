// Internals shared by the files of the POSIX backend: every call of the
// system layer's table (the list in platform/sys.h), and the helpers the
// backend's files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sys.h"

namespace posix {

// The calls of the table, one function each.
#define VORLEN_SYS_DECLARE(result, name, parameters) result name parameters;
VORLEN_SYS_CALLS(VORLEN_SYS_DECLARE)
#undef VORLEN_SYS_DECLARE

// Maps errno to the error numbering of the layer and makes it the last
// error; remembers errno so that the message text is the system's own.
std::uint32_t set_errno_error(int err);
// The same with a code chosen by the caller for that errno.
std::uint32_t set_errno_error(int err, std::uint32_t code);
std::uint32_t errno_to_code(int err);

// A scratch buffer for converting one path to bytes; large enough for any
// path of the core (65,536 units of up to 3 bytes).
inline constexpr std::size_t path_bytes_cap = 65536 * 3 + 4;
// Converts path into the scratch buffer; null (last error set to
// error_filename_exceed_range) when it cannot be converted.
const char* path_to_bytes(const char16_t* path);
// After a failed open of a path that reported ENOENT: 2 when the directory
// holding it exists, else 3, as the Win32 numbering tells them apart.
std::uint32_t missing_path_code(const char* bytes);

// The directory part of a path in bytes: "." when it has none.
std::string directory_of(const char* path);

// Called as fd is closed: a new output file not in place loses its name.
void forget_new_output(int fd);
// New output files are made without a name where the file system allows;
// tests turn this off to take the way of named files on any system.
extern bool nameless_outputs;

// Seconds and nanoseconds since 1970 onto 100-nanosecond units since 1601;
// a time the file time cannot hold (before 1601, or past the largest value
// below 2^63, in the year 30828) gives 2^63.
std::uint64_t unix_to_file_time(std::int64_t seconds, std::int64_t nanoseconds);

} // namespace posix
