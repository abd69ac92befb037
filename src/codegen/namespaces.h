// Every directory the walker enters becomes a nested namespace of the
// records in DST.cpp and of the declarations in DST.h. Each top-level
// directory also gets its own index: an array `all` and a constant
// `all_length` listing every file below it, and a line in sort_all.
#pragma once

#include "driver/res_builder.h"

// name: the directory's own name, without its path.
void open_namespace(res_builder& b, const char16_t* name);
void close_namespace(res_builder& b);
