#include "walker/walker.h"

#include "fileio/console.h"

std::int32_t walk(res_builder& b, const char16_t* text, std::uint32_t) {
    if (!b.quiet) con::report(con::msg::progress, "not embedded: no walker in this build [%s]\n", {text});
    return 0;
}
