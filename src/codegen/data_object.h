// The data arrays as a relocatable object file (--data-object): the object
// is one more target of the run, beside DST.cpp, and the object writer
// (object_writer.h) fills it with the bytes of every file, block by block
// as they are read. DST.cpp then declares each array by its symbol, which
// carries a prefix made from the target's name, so that it cannot clash
// with a symbol of the program the object is linked into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/res_builder.h"

// The room of a symbol prefix; make_symbol_prefix takes at most 73 bytes of
// it, terminator included.
inline constexpr std::size_t symbol_prefix_room = sizeof output_files::symbol_prefix;

// What every symbol of the object made for target begins with: "vorlen_",
// the name of the target's file without its extension as an identifier
// (letters and digits kept, every run of other characters one '_', none at
// either end, at most 64 characters), and '_': "vorlen_site_" for
// www/site.cpp. Just "vorlen_" when no letter or digit is left ("-").
// out: symbol_prefix_room bytes. Returns the prefix's length.
std::size_t make_symbol_prefix(const char16_t* target, char* out);

// The object's target as the run checks and replaces it: "DST.o", or
// "DST.obj" for a COFF format.
output_target data_object_target(res_builder& b);

// Starts the object once its new file and its staging file are open: the
// symbol prefix, and the writer over the work buffer the context keeps for
// it. False after a message.
bool begin_data_object(res_builder& b);

// Starts the array of symbol prefix + data_name in the object. False after
// a message; the run's output failed.
bool begin_object_array(res_builder& b, const char* data_name);
// Appends count bytes of the open array. False after a message.
bool append_object_bytes(res_builder& b, const unsigned char* data, std::uint32_t count);
// Ends the open array, which holds at least `bytes`: a file that shrank
// while it was read is filled up with zero bytes, so that the array is
// still as long as DST.cpp declares it. False after a message.
bool end_object_array(res_builder& b, std::uint64_t bytes);

// Writes the object's tables and header. False after a message.
bool finish_data_object(res_builder& b);
