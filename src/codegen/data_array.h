// The data array of one file: its bytes as 64-bit values, streamed block by
// block from the source into DST.cpp as value text, or with --data-object
// into the object file and declared in DST.cpp, with the file's path named
// once beside it. Reads check that the file does not change while it
// is read: a file rewritten meanwhile would be embedded torn.
#pragma once

#include <cstdint>

#include "driver/res_builder.h"

// What one file was when it was opened, and what its reads have found:
// every byte they returned, and whether one of them found the end (it
// returned less than it asked for).
struct source_state {
    std::int64_t size = 0;
    std::uint64_t time = 0;
    bool time_known = false;
    std::uint64_t read_total = 0;
    bool end_seen = false;
};

// Reads the next piece of the file into read_buf: a block, but no more
// than the file has left and one byte (at least `at_least`), so that the
// read of the last piece of an unchanged file also finds its end, and a
// file that ends within a block takes one read. The result, as kept in
// source.read_count: bytes read, or -1.
std::int32_t read_next(res_builder& b, source_state& src, std::uint32_t at_least);

// Writes the data array of the file at path, whose first block is in
// read_buf: its opening (named data_name), its values and its closing. A
// file that changed while it was read keeps the values written and is
// reported; the run is marked failed. False after a message when a step
// failed.
bool emit_data_array(res_builder& b, const char16_t* path, const char* data_name,
                     source_state& src);
