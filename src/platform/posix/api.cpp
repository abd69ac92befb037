#include <csignal>

#include "platform/posix/backend.h"

namespace sys {

namespace {

api_table make_native() {
    // A write to a closed pipe or past the file size limit is an error the
    // tool reports, not a reason for the process to die.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    api_table t{};
#define VORLEN_SYS_FILL(result, name, parameters) t.name = posix::name;
    VORLEN_SYS_CALLS(VORLEN_SYS_FILL)
#undef VORLEN_SYS_FILL
    return t;
}

} // namespace

const api_table& native_api() {
    static const api_table native = make_native();
    return native;
}

api_table& api() {
    static api_table current = native_api();
    return current;
}

} // namespace sys
