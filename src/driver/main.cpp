// The process entry point: main, or wmain on Windows (a wide argument
// vector), hands the arguments to the run as UTF-16 text.
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/process.h"

namespace {

int run_with(std::vector<std::u16string> text) {
    std::vector<char16_t*> args(text.size() + 1, nullptr);
    for (std::size_t i = 0; i < text.size(); ++i)
        args[i] = text[i].data();
    return run_vorlen(static_cast<int>(text.size()), args.data());
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    return run_with(sys::start_process(argc, argv));
}
#else
int main(int argc, char** argv) {
    return run_with(sys::start_process(argc, argv));
}
#endif
