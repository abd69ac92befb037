// placeholder until merged
#include "platform/posix/file_time.h"
bool posix_file_time_to_system_time(std::uint64_t, sys::system_time*) { return false; }
