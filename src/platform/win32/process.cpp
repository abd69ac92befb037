#include "platform/process.h"

namespace sys {

// The wide argument vector, copied unit by unit.
std::vector<std::u16string> start_process(int argc, wchar_t** argv) {
    std::vector<std::u16string> text(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        for (const wchar_t* p = argv[i]; *p; ++p)
            text[i] += static_cast<char16_t>(*p);
    return text;
}

} // namespace sys
