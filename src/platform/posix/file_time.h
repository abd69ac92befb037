// Conversion of a file time into a broken-down UTC time, done by arithmetic
// alone, as the Win32 FileTimeToSystemTime does it.
#pragma once

#include <cstdint>

#include "platform/sys.h"

namespace posix {

// file_time counts 100-nanosecond units since 1601-01-01 00:00:00 UTC.
// Fills every field of out (year, month 1-12, day of week 0 = Sunday, day,
// hour, minute, second, milliseconds) and returns true. Values of 2^63 or
// more fail (false, out untouched): a time before 1601 arrives as one of
// them. The largest value below 2^63 is in the year 30828.
bool file_time_to_system_time(std::uint64_t file_time, sys::system_time* out);

} // namespace posix
