// What the process entry point asks of the system before a run: the process
// made ready (standard streams the process was started without are held on
// the null device, where the system can lose them) and its arguments as the
// UTF-16 text the core takes, program name first. Each backend defines the
// form its entry point receives.
#pragma once

#include <string>
#include <vector>

namespace sys {

std::vector<std::u16string> start_process(int argc, char** argv);
std::vector<std::u16string> start_process(int argc, wchar_t** argv);

} // namespace sys
