#include "platform/win32/backend.h"

namespace sys {

namespace {

api_table make_native() {
    // The standard streams as the process started, before anything can
    // replace the standard output handle.
    win32::capture_std_streams();
    api_table t{};
#define VORLEN_SYS_FILL(result, name, parameters) t.name = win32::name;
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
