// Recognising a data object this tool wrote, from the first bytes of the
// file: the tool overwrites only objects of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codegen/object_format.h"

namespace codegen {

// How many of a file's first bytes is_data_object looks at, at the most.
inline constexpr std::uint32_t data_object_head_bytes = 256;

// True when head, the first n bytes of a file (all of them when the file is
// shorter than data_object_head_bytes), starts an object the object writer
// made in any of its formats: the header of that format and the marker
// where the writer puts it. *format (when not null) is then its format.
bool is_data_object(const unsigned char* head, std::size_t n, object_format* format = nullptr);

} // namespace codegen
