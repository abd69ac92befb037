// Writes a relocatable object file that holds named byte arrays in one
// read-only data section, one global data symbol per array.
//
// The writer streams: an array's bytes go to the object file as they are
// appended, and what the tables at the end need of each array (its offset,
// name and size) goes to a staging file, not to memory. finish_object reads
// the staging file back in pieces to write the symbol and string tables and
// the section headers, then writes the file header over the room kept for
// it at the start. All the writer's memory is the work buffer its caller
// gives it, so any number of arrays of any size takes the same memory.
//
// Layout of the data section: every array starts at a multiple of 16
// bytes; it holds its bytes as given, zero-padded to a multiple of 8 bytes,
// and one zero 8-byte value when it is empty; its symbol's size is that
// padded size. Zero bytes fill the gap to the next array. 16 is the
// alignment the x86-64 ABI gives global arrays of 16 bytes or more, and
// compilers rely on it for an extern array (aligned vector loads).
#pragma once

#include <cstdint>

#include "codegen/object_format.h"
#include "fileio/file_handle.h"

namespace codegen {

enum class object_error : std::uint8_t {
    none,
    bad_call,        // a call out of order, or a work buffer too small
    empty_name,      // an array without a name
    name_too_long,   // a name longer than max_object_name bytes
    too_many_arrays, // more arrays than the symbol table can count
    data_too_large,  // more data than the format's section can hold
    names_too_large, // more name bytes than the string table can hold
    write_failed,    // writing or positioning the object file failed
    staging_failed,  // writing, reading or positioning the staging file failed
};

// The longest array name taken, in bytes (the leading underscore that
// coff-i386 adds not counted).
inline constexpr std::uint32_t max_object_name = 65535;
// The most arrays one object holds.
inline constexpr std::uint64_t max_object_arrays = 0xFFFFFFF0u;
// The smallest work buffer the writer takes. Any size works; a larger one
// (tens of KiB) takes fewer system calls.
inline constexpr std::uint32_t min_object_work = 64;

struct object_writer {
    object_format format;
    file_handle* out;
    file_handle* staging;
    // The work buffer: its first half collects staging records and later
    // reads them back; its second half collects the tables at the end.
    unsigned char* stage_buf;
    std::uint32_t stage_cap;
    std::uint32_t stage_used;
    std::uint32_t stage_read; // finish: bytes of stage_buf already taken
    unsigned char* table_buf;
    std::uint32_t table_cap;
    std::uint32_t table_used;
    // Where the data section starts in the file, and its size so far.
    std::uint64_t data_offset;
    std::uint64_t data_size;
    // The open array: its offset in the section and its bytes so far.
    bool array_open;
    bool finished;
    std::uint64_t array_offset;
    std::uint64_t array_size;
    std::uint64_t array_count;
    // Bytes the string table needs for the names so far (its fixed part
    // not counted).
    std::uint64_t name_bytes;
    // The object file's size as written so far.
    std::uint64_t file_size;
    // The first failure; every later call returns it at once.
    object_error error;
    // What the failure's message shows: a size, a count, an array number
    // or a system error code.
    std::uint64_t error_value;
    // bad_call: the call that was out of order.
    const char* error_call;
};

// Starts an object of format f. out: open for writing, empty; staging:
// open for reading and writing, empty; both stay open and are not closed
// by the writer. work: the writer's memory, at least min_object_work
// bytes, kept until finish_object returns.
object_error begin_object(object_writer& w, object_format f, file_handle& out, file_handle& staging,
                          unsigned char* work, std::uint32_t work_cap);
// Starts an array named name (terminated; the symbol's name, and for
// coff-i386 the C name its symbol adds a leading underscore to).
object_error begin_array(object_writer& w, const char* name);
// Appends count bytes to the open array, writing them to the object file.
object_error append_array_bytes(object_writer& w, const void* data, std::uint32_t count);
// Ends the open array: pads it and records it for the symbol table.
object_error end_array(object_writer& w);
// Writes the tables and the file header. The object is complete when this
// returns none; out then stands at the end of its header.
object_error finish_object(object_writer& w);

// Prints the message of the writer's failure (nothing when there is none).
void report_object_error(const object_writer& w);

} // namespace codegen
