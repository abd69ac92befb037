// Content types of embedded files, chosen by the file name's extension.
// Records carry the type as an enumerator name of the consuming server
// project.
#pragma once

#include <cstdint>

namespace codegen {

inline constexpr int content_type_count = 117;
inline constexpr int extension_count = 187;

// The type of a file whose extension is not listed.
inline constexpr int content_type_octet_stream = 8;

// Enumerator names written into records, by content type index.
extern const char* const content_type_names[content_type_count];

// The known extensions in lower case, sorted by their bytes as unsigned
// values (a string before every longer one it begins), and the content type
// index of each. "ram," holds its comma and "c++" its two plus signs.
extern const char* const extension_list[extension_count];
extern const std::uint8_t extension_types[extension_count];

// Position of key in extension_list by binary search (whole, exact match),
// or -1 when it is not listed.
int find_extension(const char* key);

// Lowers 'A' to 'Z' of the terminated name in place and returns the content
// type index of the part after its last '.' (the whole name when it has no
// '.', even across directories; the empty text when it ends with '.'):
// content_type_octet_stream when that is not listed. A null or empty name
// is reported on the console and gives content_type_octet_stream.
int detect_content_type(char* name);

} // namespace codegen
