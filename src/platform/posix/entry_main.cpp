// The process entry point: the argument vector as UTF-16 text.
#include <vector>

#include "driver/run.h"
#include "platform/posix/utf.h"

int main(int argc, char** argv) {
    std::vector<std::vector<char16_t>> text(static_cast<std::size_t>(argc));
    // One slot more than argc, left null, so the array ends with a null pointer as argv does.
    std::vector<char16_t*> args(static_cast<std::size_t>(argc) + 1, nullptr);
    for (int i = 0; i < argc; ++i) {
        // One unit per byte plus the terminator: an n-byte UTF-8 sequence yields at most n UTF-16
        // units.
        std::size_t cap = 1;
        for (const char* p = argv[i]; *p; ++p)
            ++cap;
        text[i].resize(cap);
        posix::utf8_to_utf16(argv[i], text[i].data(), cap);
        args[i] = text[i].data();
    }
    return run_vorlen(argc, args.data());
}
