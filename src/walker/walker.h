// Turns one source argument (a file, a directory or a wildcard pattern) into
// calls of the code generator.
#pragma once

#include <cstdint>

#include "driver/res_builder.h"

// prefix_len 0: text is a source argument. Above 0: text is b.path, which
// holds a directory's path followed by "/*", and prefix_len is the position
// just after that '/'. 0 when the listing ran to its end, -1 otherwise.
std::int32_t walk(res_builder& b, const char16_t* text, std::uint32_t prefix_len);
