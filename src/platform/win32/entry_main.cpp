// The process entry point: the wide argument vector, copied into the
// UTF-16 text the core takes.
#include <string>
#include <vector>

#include "driver/run.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> text(static_cast<std::size_t>(argc));
    std::vector<char16_t*> args(static_cast<std::size_t>(argc) + 1, nullptr);
    for (int i = 0; i < argc; ++i) {
        for (const wchar_t* p = argv[i]; *p; ++p)
            text[i] += static_cast<char16_t>(*p);
        args[i] = text[i].data();
    }
    return run_vorlen(argc, args.data());
}
