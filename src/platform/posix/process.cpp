#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/utf.h"

namespace {

// A standard stream the process was started without (closed by a daemon
// or a CI runner) is opened on the null device, so that no file the tool
// opens takes its descriptor and receives console text. Where there is no
// null device, the root directory holds the place: writes to it fail.
void hold_closed_std_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) continue;
        int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held < 0) held = ::open("/", O_RDONLY | O_DIRECTORY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

} // namespace

namespace sys {

std::vector<std::u16string> start_process(int argc, char** argv) {
    hold_closed_std_streams();
    std::vector<std::u16string> text(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        // UTF-8 never takes fewer bytes than UTF-16 takes units.
        std::size_t cap = 1;
        for (const char* p = argv[i]; *p; ++p)
            ++cap;
        std::vector<char16_t> units(cap);
        posix::utf8_to_utf16(argv[i], units.data(), cap);
        text[i] = units.data();
    }
    return text;
}

} // namespace sys
