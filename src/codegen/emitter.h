// Embeds one source file: its bytes as a uint64_t array streamed into
// DST.cpp, its ko_resource record in staging file 1, its entry in the index
// of its top-level namespace (staging file 2) or the root index (staging
// file 3), and its declaration in DST.h.
#pragma once

#include <cstdint>

#include "codegen/data_array.h"
#include "driver/res_builder.h"

// path: the file's path, terminated (the walker's path buffer). 0 when the
// file was embedded; -1 when it was left out or something failed.
std::int32_t emit_resource(res_builder& b, const char16_t* path);

// Reads the first block; its first 8 bytes are read even when the size
// said fewer, as they are where the byte order mark is looked for. False
// after a message.
bool read_first_block(res_builder& b, const char16_t* path, source_state& src);

// Takes the encoding (a text_encoding value), the length of its byte order
// mark, and the text's size and units without the mark, from b.source.size.
void take_encoding(res_builder& b, int encoding);

// The content type from the whole path, which is lowered in the process;
// then the path once more into flat_name as it stands, for the
// identifiers. False after a message.
bool take_content_type(res_builder& b, const char16_t* path);

// Embeds what b.source describes (its name, size, encoding, content type
// and date, its first block in read_buf) under path, whose text is in
// flat_name: the identifiers, the data array, the record, the index entry
// and the declaration. False after a message.
bool emit_named_resource(res_builder& b, const char16_t* path, source_state& src);
