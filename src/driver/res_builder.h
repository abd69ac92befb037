// The one object of a run: the locked work area and every buffer carved
// from it, the seven files, the switches, the namespace state and the
// per-file fields of the resource emitter. Constructed first and destroyed
// last by the entry point; every other operation takes it first.
#pragma once

#include <cstdint>

#include "codegen/identifiers.h"
#include "fileio/file_handle.h"
#include "memory/locked_memory.h"

// A file the run writes in place of a target: the handle that writes the
// new file, and how the target's name is made from the name on the command
// line.
struct output_target {
    file_handle* file;
    // Null: the name on the command line itself; else what replaces the
    // text after its last '.' ("h" for the header).
    const char16_t* extension;
    // The name in messages ("DST.cpp", "DST.h").
    const char* label;
    // Written to standard output as it is made: nothing to put in place.
    bool to_console;
    // A file was there when the run began, and how many bytes it held.
    bool existed;
    std::int64_t old_size;
};

class res_builder {
  public:
    locked_memory memory;
    std::uint32_t read_chunk;
    std::uint32_t out_cap;
    std::uint32_t flat_name_cap;
    std::uint32_t dst_name_cap;
    unsigned char* read_buf;
    char* flat_name;
    char* out_buf;
    char* out_end;
    char* indent;
    char* ns_path;
    char* ns_cur;
    char* ns_end;
    char16_t* orig_dir;
    char16_t* path;
    char16_t* pNAME_DST;
    const char* label;
    const char16_t* file_name;
    std::uint32_t root_offset;
    std::uint32_t bom_len;
    std::uint32_t text_size;
    std::uint32_t text_units;
    std::uint32_t remaining;
    std::uint32_t size;
    std::int32_t read_count;
    std::int32_t prepared;
    std::int32_t written;
    std::uint32_t encoding;
    std::uint32_t content_type;
    file_handle h_dst_1_res;
    file_handle h_dst_2_arr;
    file_handle h_dst_3_all;
    file_handle h_dst_4_sort;
    file_handle h_dst_h;
    file_handle h_dst_cpp;
    file_handle h_src;
    bool ns_index_used;
    bool root_index_used;
    bool blank_line_due;
    bool after_namespace;
    std::uint32_t depth;
    bool quiet;
    bool flat_labels;
    bool hierarchy;
    bool big_endian;
    // The embedded file's last-write time as HTTP date text, and lowered.
    char date_text[32];
    char date_lower[32];
    // What each open namespace level did, so that closing it undoes
    // exactly that even when the opening stopped early (ns_step bits).
    static constexpr std::uint32_t max_levels = 1024;
    std::uint8_t ns_done[max_levels];
    std::uint32_t ns_levels;
    // Identifiers given out so far, and the scope of each namespace level:
    // scope_ids[depth] is the scope records are written into.
    codegen::name_table names;
    std::uint32_t scope_ids[max_levels + 1];
    std::uint32_t next_scope;
    // The directories open on the walker's current descent, outermost
    // first, so that a link back to one of them is not followed again.
    sys::file_identity walk_ids[max_levels];
    std::uint32_t walk_levels;
    // The targets of the run, in the order they are put in place once it
    // ends: every other target first, the source named on the command line
    // (targets[0]) last, so that a build that watches it never sees a new
    // source before its header.
    static constexpr std::uint32_t max_targets = 4;
    output_target targets[max_targets];
    std::uint32_t target_count;
    // The target name as given, and where its extension starts in
    // pNAME_DST, which holds a copy of it.
    const char16_t* target;
    char16_t* name_ext;
    // A read or write of an output file failed: the run stops, and no
    // target is replaced.
    bool output_failed;
    // The source being embedded, for the messages of a quiet run.
    const char16_t* embedding;
    // The targets as they were found, the new files and the four staging
    // files, so that a walk never embeds them (Windows lists a file that
    // is to be deleted until it is closed).
    sys::file_identity output_ids[2 * max_targets + 4];
    std::uint32_t output_id_count;

    // Sizes of the fixed buffers at the top of the work area.
    static constexpr std::uint32_t wide_buffer_units = 65536;
    static constexpr std::uint32_t narrow_buffer_bytes = 65536;
    static constexpr std::uint32_t top_bytes = 589824; // the six buffers below

    // Without a work area the object is not usable: has_work_area() is
    // false and the owner ends the run at once (the message is printed).
    res_builder();
    ~res_builder();
    res_builder(const res_builder&) = delete;
    res_builder& operator=(const res_builder&) = delete;

    bool has_work_area() const { return memory.work_area != nullptr; }
    // Makes the directory current that was current at construction; false
    // after a message when that failed, or when it could not be saved.
    bool return_to_start();
};
