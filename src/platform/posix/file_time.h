#pragma once
#include <cstdint>
#include "platform/sys.h"
bool posix_file_time_to_system_time(std::uint64_t file_time, sys::system_time* out);
