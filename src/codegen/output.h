// The shape of the two generated files. Data arrays stream straight into
// DST.cpp; records, nested namespaces, index arrays and the sort function go
// to four staging files that are copied, in a fixed order, onto the end of
// DST.cpp when the run finishes. So every source file is read once and all
// data arrays still come before all records.
#pragma once

#include <cstdint>

#include "driver/res_builder.h"
#include "fileio/format.h"

// Formats a fragment of generated text into out_buf; the length, or -1, is
// kept in b.prepared and returned.
std::int32_t prepare(res_builder& b, const char* format, fmt::args list = {},
                     unsigned opts = fmt::none);
// Writes the prepared fragment to f; the result is kept in b.written. True
// when the whole fragment was written.
bool put_prepared(res_builder& b, file_handle& f);
// Formats a fragment and writes it to f. On failure prints prepare_failed
// with the format text, or write_failed with the prepared text, and returns
// false.
bool emit_fragment(res_builder& b, file_handle& f, const char* format, fmt::args list,
                   const char* prepare_failed, const char* write_failed);
// Writes a literal fragment as it stands. True when it was written whole.
bool put_literal(res_builder& b, file_handle& f, const char* text);

// Opens DST.cpp, DST.h and the four staging files and writes their opening
// fragments. 0, or -1 after one message with every output file closed.
std::int32_t begin_output(res_builder& b, const char16_t* target, bool append);
// Closes the open constructs and assembles DST.cpp from the staging files.
void finish_output(res_builder& b);
// Copies the whole of r_src onto the current writing position of r_dst.
void copy_staging(res_builder& b, file_handle& r_src, file_handle& r_dst);
