// Turns one source argument (a file, a directory or a wildcard pattern) into
// calls of the code generator: emit_resource for every file, and
// open_namespace / close_namespace around the contents of every directory,
// depth first, printing a listing of what it visits.
#pragma once

#include <cstdint>

#include "driver/res_builder.h"

// Deepest nesting of directories the walker descends into; deeper ones are
// refused with a message. Inside ko_res this keeps the generated namespaces
// within what compilers nest (g++ 255 namespaces, clang++ 256 brackets), and
// no tree can exhaust the stack.
inline constexpr std::uint32_t max_walk_depth = 254;

// prefix_len 0: text is a source argument. Above 0: text is b.path, which
// holds a directory's path followed by "/*", and prefix_len is the position
// just after that '/'. 0 when the listing ran to its end, -1 when the search
// did not start or a path did not fit.
std::int32_t walk(res_builder& b, const char16_t* text, std::uint32_t prefix_len);
