// Writing generated text to the output files: a fragment is formatted into
// out_buf (prepared) and written to one file, or a literal is written as it
// stands; a failed write is reported once, naming the file and the system's
// reason, and from then on the run stops and replaces no target. Every
// other codegen file writes through these; they call nothing above them.
#pragma once

#include <cstdint>

#include "driver/res_builder.h"
#include "fileio/format.h"

// Formats a fragment of generated text into out_buf; the length, or -1, is
// kept in b.prepared and returned.
std::int32_t prepare(res_builder& b, const char* format, fmt::args list = {},
                     unsigned opts = fmt::none);
// Formats more text onto the end of the prepared fragment. False, with
// b.prepared -1, when it does not fit or a conversion fails.
bool prepare_more(res_builder& b, const char* format, fmt::args list = {},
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

// At most the first 60 characters of a fragment of generated text, with
// "..." when there is more: enough to recognise it in a message.
const char* excerpt(const char* text);
// Reports a failed operation ("write", "read", "seek") on an output file:
// the step's own message, then the file and the system's reason for code
// through the shared printer; in a quiet run the source being embedded is
// named first. From then on the run stops and replaces no target.
void output_failed(res_builder& b, const file_handle& f, std::uint32_t code,
                   const char16_t* operation, const char* format, fmt::args list = {});
// Reports a failure of the source being embedded with a message that does
// not name it: in a quiet run, the listing line that would have named it
// is printed first.
void source_failed(const res_builder& b, const char16_t* path, const char* format, fmt::args list);
// Writes the prepared fragment, or a literal one, to f; on failure reports
// it with write_failed, whose one "%hs" shows an excerpt of the fragment.
bool write_prepared(res_builder& b, file_handle& f, const char* write_failed);
bool write_literal(res_builder& b, file_handle& f, const char* text, const char* write_failed);

// Copies the whole of r_src onto the current writing position of r_dst.
// False after a message when it failed.
bool copy_staging(res_builder& b, file_handle& r_src, file_handle& r_dst);
