// Embeds one source file: its bytes as a uint64_t array streamed into
// DST.cpp, its ko_resource record in staging file 1, its entry in the index
// of its top-level namespace (staging file 2) or the root index (staging
// file 3), and its declaration in DST.h.
#pragma once

#include <cstdint>

#include "driver/res_builder.h"

// path: the file's path, terminated (the walker's path buffer). 0 when the
// file was embedded; -1 when it was left out or something failed.
std::int32_t emit_resource(res_builder& b, const char16_t* path);
