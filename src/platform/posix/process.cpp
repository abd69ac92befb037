#include "platform/process.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/backend.h"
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

namespace posix {

namespace {

// The signal mask as it was before the hold.
sigset_t mask_before_hold;

} // namespace

// The signals are blocked, not ignored: one that arrives stays pending and
// is delivered as the mask is restored, before the release returns, to the
// handler or default action it would have met (which ends the process).
void hold_termination_signals() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, s);
    ::sigprocmask(SIG_BLOCK, &held, &mask_before_hold);
}

void release_termination_signals() {
    ::sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

} // namespace posix
