// Precompressed siblings (--precompress): the file being embedded goes,
// block by block as it is read, through each codec asked for into that
// codec's staging file; once the file is embedded, each compressed form
// that saves enough becomes a resource of its own right after it: the same
// path plus ".gz" or ".br", the compressed bytes read back from the staging
// file as its data, the original's date, and the usual record, index entry
// and declaration.
//
// A sibling's content type comes from its own path, as for any file of
// that name (application/x-gzip for ".gz", application/octet-stream for
// ".br"): a request for the sibling's own path is answered as that file,
// and a server negotiating Accept-Encoding takes the original's. Its
// encoding is always TXT_ENCODING_ANSI with no byte order mark: the bytes
// are binary, and a compressed stream that happens to begin with FF FE is
// no UTF-16 text.
//
// A file already in the tree under a sibling's path ("app.js.gz" beside
// "app.js") is the user's own: the sibling is not made, and the listing
// says so, so that one path never names two records.
#pragma once

#include <cstdint>

#include "codegen/data_array.h"
#include "driver/res_builder.h"

// Takes the codecs' memory for the run when --precompress asks for codecs:
// one heap block for the arenas and stream buffers (see sibling_state).
// True without codecs; false after a message when the block cannot be had.
bool begin_siblings(res_builder& b);

// Starts a stream of each codec asked for, when the file being embedded
// (its content type already known) is not of a type that compresses its
// own data. A stream that cannot start is reported; the file is still
// embedded.
void start_siblings(res_builder& b, const char16_t* path);

// Feeds count bytes of the file, as read, to every running stream. A
// stream that fails is reported and stopped.
void feed_siblings(res_builder& b, const unsigned char* data, std::uint32_t count);

// Drops every running stream (the file was not embedded whole).
void stop_siblings(res_builder& b);

// Ends every running stream and embeds each sibling worth keeping, right
// after the file at path. A sibling's path is made in the walker's path
// buffer, which is given back as it was. A sibling that cannot be made is
// reported as a failure of the run. False after such a message.
bool emit_siblings(res_builder& b, const char16_t* path);
