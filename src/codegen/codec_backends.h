// What each codec's file provides to the streams of compress_stream.cpp.
// Every codec file compiles in every build: without its library it gives the
// stub that reports the codec as not built.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codegen/compress_stream.h"

namespace codegen {

// Writes the first filled bytes of the output buffer to the staging file.
// False with the stream's failure set when the file took fewer.
bool drain_output(compress_stream& s, std::uint32_t filled);

// The library's version ("1.2.13"), or nullptr when the build has none.
const char* gzip_library_version();
std::size_t gzip_arena_bytes(const codec_levels& levels);
// Each returns false with the stream's failure set.
bool gzip_begin(compress_stream& s);
bool gzip_feed(compress_stream& s, const unsigned char* data, std::size_t bytes);
bool gzip_finish(compress_stream& s);
// Releases the library's state; the caller resets the arena.
void gzip_end(compress_stream& s);

const char* brotli_library_version();
std::size_t brotli_arena_bytes(const codec_levels& levels);
bool brotli_begin(compress_stream& s);
bool brotli_feed(compress_stream& s, const unsigned char* data, std::size_t bytes);
bool brotli_finish(compress_stream& s);
void brotli_end(compress_stream& s);

} // namespace codegen
