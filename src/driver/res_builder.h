// The one object of a run: the locked work area and the buffers carved from
// it, the switches, and the state of the run in named parts: the files it
// writes, the namespaces it has open, the walk's descent and the file being
// embedded. Constructed first and destroyed last by the driver; every other
// operation takes it first.
//
// Longer than 300 lines: the parts are declared together, beside the
// sizes that carve the work area, so that the layout is read in one place.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "codegen/codec_list.h"
#include "codegen/compress_stream.h"
#include "codegen/content_type.h"
#include "codegen/identifiers.h"
#include "codegen/object_writer.h"
#include "fileio/file_handle.h"
#include "memory/codec_arena.h"
#include "memory/locked_memory.h"

// The switches of a run, as the command line set them.
struct run_options {
    bool quiet = false;       // -q: no listing, only failures
    bool append = false;      // -a: add to what the targets hold, without indexes
    bool big_endian = false;  // -b: values read as big-endian 64-bit words
    bool flat_labels = false; // -f, -h: records named by the file's own name
    bool hierarchy = true;    // -h: directories become nested namespaces; on from the start
    // --clamp-mtime: file dates later than this file time are written as it.
    bool clamp_dates = false;
    std::uint64_t clamp_time = 0;
    // --exclude: patterns of paths below a source argument that are not
    // walked (the arguments themselves, which live for the run).
    std::vector<const char16_t*> exclude;
    // --depfile: the dependency file to write; null without one.
    const char16_t* depfile = nullptr;
    // --data-object=FORMAT: the data arrays go into an object file of that
    // format beside the target, and DST.cpp only refers to them.
    bool data_object = false;
    codegen::object_format object_format = codegen::object_format::elf64_x86_64;
    // --precompress=LIST: the codecs that make precompressed siblings, and
    // --gzip-level, --brotli-quality and --brotli-window: their levels.
    codegen::codec_set precompress = 0;
    codegen::codec_levels levels = codegen::default_codec_levels;
};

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
    // A data object: recognised as this tool's own by its marker, not by
    // the text it begins with.
    bool data_object = false;
    // A target named on the command line as it stands (the dependency
    // file): its name, and what a file of this tool begins with there
    // (length bytes), made when the run begins. Such a target is always
    // written anew, also in append mode.
    const char16_t* name = nullptr;
    const char* beginning = nullptr;
    std::uint32_t beginning_length = 0;
};

// The files a run writes: the new files of the targets, the four staging
// files that are copied onto the end of DST.cpp when it finishes, and with
// --data-object the object and the staging file of its writer.
struct output_files {
    file_handle cpp;        // DST.cpp (or standard output)
    file_handle h;          // DST.h
    file_handle object;     // DST.o or DST.obj: the data arrays, with --data-object
    file_handle records;    // DST.1.tmp: the ko_res namespace, records and nested namespaces
    file_handle ns_index;   // DST.2.tmp: the index of the open top-level namespace
    file_handle root_index; // DST.3.tmp: the root index
    file_handle sort_calls; // DST.4.tmp: the body of sort_all
    file_handle dep;        // the dependency file (--depfile)
    file_handle dep_phony;  // DST.d.tmp: its rules for each file and directory, copied to its end
    file_handle arrays;     // DST.5.tmp: the object writer's record of the arrays
    file_handle gzip_stage; // DST.gz.tmp: the gzip sibling of the file being embedded
    file_handle br_stage;   // DST.br.tmp: its brotli sibling

    // The targets of the run, in the order they are put in place once it
    // ends: every other target first, the source named on the command line
    // (targets[0]) last, so that a build that watches it never sees a new
    // source before its header.
    static constexpr std::uint32_t max_targets = 4;
    static constexpr std::uint32_t max_staging = 7;
    output_target targets[max_targets] = {};
    std::uint32_t target_count = 0;
    // The target name as given, and where its extension starts in
    // pNAME_DST, which holds a copy of it.
    const char16_t* target = nullptr;
    char16_t* name_ext = nullptr;
    // A read or write of an output file failed: the run stops, and no
    // target is replaced.
    bool failed = false;
    // The targets as they were found, the new files and the staging
    // files, so that a walk never embeds them (Windows lists a file that
    // is to be deleted until it is closed).
    sys::file_identity ids[2 * max_targets + max_staging] = {};
    std::uint32_t id_count = 0;

    // With --data-object: the writer of the object, and what every symbol
    // of it begins with ("vorlen_site_" for site.cpp).
    codegen::object_writer writer = {};
    char symbol_prefix[80] = {};

    // Closes, in their fixed order, whichever files are open.
    void close_all();
};

// When a staging file is made: in every run, only when the data arrays go
// into an object file, or only when a codec makes siblings.
enum class staging_use : std::uint8_t { always, data_object, gzip, brotli };

// The staging files in the order they are made, and what their names have
// in place of the target's extension.
struct staging_file {
    file_handle output_files::*file;
    const char16_t* suffix;
    staging_use use;
};
inline constexpr staging_file staging_files[] = {
    {&output_files::records, u"1.tmp", staging_use::always},
    {&output_files::ns_index, u"2.tmp", staging_use::always},
    {&output_files::root_index, u"3.tmp", staging_use::always},
    {&output_files::sort_calls, u"4.tmp", staging_use::always},
    {&output_files::arrays, u"5.tmp", staging_use::data_object},
    {&output_files::gzip_stage, u"gz.tmp", staging_use::gzip},
    {&output_files::br_stage, u"br.tmp", staging_use::brotli},
};
static_assert(std::size(staging_files) == output_files::max_staging);

// The dependency file's part of the run: where the -d changes have led from
// the starting directory, so that every path it names is taken from there.
struct dependency_state {
    // The directories of the -d changes joined, each followed by '/', in a
    // buffer of the work area ("assets/www/"); an absolute one starts anew.
    char16_t* prefix = nullptr;
    std::uint32_t prefix_length = 0;
    // The -d changes no longer fit the buffer: nothing more is named.
    bool lost = false;
};

// Where the generated namespaces stand: the path of the open top-level
// and nested namespaces, the indent of their lines and what each level did.
struct namespace_state {
    static constexpr std::uint32_t max_levels = 1024;
    // The indexes and sort_all are written: off in append mode, and once
    // the namespace path no longer fits its buffer.
    bool index_output = true;
    // The qualified path of the open namespaces, each name followed by
    // "::", in a buffer of the work area: path_end is its end, path_limit
    // the end of its room.
    char* path = nullptr;
    char* path_end = nullptr;
    char* path_limit = nullptr;
    // One tab per open level, terminated.
    char* indent = nullptr;
    std::uint32_t depth = 0;
    // How much of a record's path its top-level directory takes: the
    // record's path within it starts there.
    std::uint32_t root_offset = 0;
    // The last text in the records file is a namespace's opening or
    // closing line.
    bool after_namespace = false;
    // The open top-level namespace's index, and the root index, have an
    // entry.
    bool index_used = false;
    bool root_index_used = false;
    // What each open level did, so that closing it undoes exactly that
    // even when the opening stopped early (ns_step bits).
    std::uint8_t done[max_levels] = {};
    std::uint32_t levels = 0;
    // Identifiers given out so far, and the scope of each namespace level:
    // scope_ids[depth] is the scope records are written into.
    codegen::name_table names;
    std::uint32_t scope_ids[max_levels + 1] = {};
    std::uint32_t next_scope = 0;
};

// The walk's descent.
struct walk_state {
    // The directories open on the current descent, outermost first, so
    // that a link back to one of them is not followed again.
    sys::file_identity ids[namespace_state::max_levels] = {};
    std::uint32_t levels = 0;
    // The listing owes a blank line before what comes next.
    bool blank_line_due = true;
    // Where, in the path buffer, the path below the current source
    // argument's directory begins: what --exclude patterns are matched
    // against.
    std::uint32_t below = 0;
};

// The precompressed siblings of the file being embedded (--precompress).
// The codecs' memory is one block taken from the heap when the output
// begins, only when a codec is asked for: an arena for each codec asked
// for, sized for its levels (codec_arena_bytes), and an output buffer of
// stream_buffer_bytes for each, as both streams take the same blocks of
// the file at the same time.
struct sibling_state {
    static constexpr std::uint32_t stream_buffer_bytes = 65536;
    void* memory = nullptr;
    std::size_t memory_bytes = 0;
    codec_arena arenas[codegen::codec_count];
    unsigned char* buffers[codegen::codec_count] = {};
    codegen::compress_stream streams[codegen::codec_count] = {};
    // A stream is running for the file being embedded.
    bool running[codegen::codec_count] = {};
    // The sibling being written reads its bytes back from this staging
    // file instead of the source; null otherwise.
    file_handle* reading = nullptr;
};

// The file being embedded.
struct source_file {
    file_handle file;
    // The source while it is embedded, for the messages of a quiet run.
    const char16_t* embedding = nullptr;
    // Its name within its path, and the label made from it.
    const char16_t* name = nullptr;
    const char* label = nullptr;
    // Its size, the bytes still to read, and what the text holds after
    // the byte order mark (in bytes and 16-bit units).
    std::uint32_t size = 0;
    std::uint32_t remaining = 0;
    std::uint32_t text_size = 0;
    std::uint32_t text_units = 0;
    std::uint32_t bom_len = 0;
    std::uint32_t encoding = 0;
    std::uint32_t content_type = codegen::content_type_octet_stream;
    // The result of the last read.
    std::int32_t read_count = 0;
    // Its last-write time as HTTP date text, and lowered.
    char date_text[32] = {};
    char date_lower[32] = {};
};

class res_builder {
  public:
    // Sizes of the fixed buffers at the top of the work area, from its end
    // down: the flat name, the indent, the namespace path, then four wide
    // buffers (the walker's path, pNAME_DST, the starting directory, the
    // dependency file's directory prefix) and the object writer's work
    // buffer.
    static constexpr std::uint32_t wide_buffer_units = 65536;
    static constexpr std::uint32_t narrow_buffer_bytes = 65536;
    static constexpr std::uint32_t wide_buffer_bytes = wide_buffer_units * sizeof(char16_t);
    static constexpr std::uint32_t object_work_bytes = 65536;
    static constexpr std::uint32_t top_bytes =
        3 * narrow_buffer_bytes + 4 * wide_buffer_bytes + object_work_bytes;
    // The work area: one block to read into, the out buffer and the fixed
    // buffers in the other five.
    static constexpr std::uint32_t work_blocks = 6;
    static_assert(top_bytes < locked_memory::default_block_size,
                  "the fixed buffers leave the out buffer most of five blocks");

    locked_memory memory;
    std::uint32_t read_chunk = 0;
    std::uint32_t out_cap = 0;
    std::uint32_t flat_name_cap = narrow_buffer_bytes;
    std::uint32_t dst_name_cap = wide_buffer_units;
    unsigned char* read_buf = nullptr;
    char* out_buf = nullptr;
    char* out_end = nullptr;
    char* flat_name = nullptr;
    char16_t* orig_dir = nullptr;
    char16_t* path = nullptr;
    char16_t* pNAME_DST = nullptr;
    // The object writer's memory, with --data-object.
    unsigned char* object_work = nullptr;
    // The length of the fragment last prepared in out_buf (or -1), and
    // what the last write of one returned.
    std::int32_t prepared = 0;
    std::int32_t written = 0;

    run_options opt;
    output_files out;
    namespace_state ns;
    walk_state walk;
    source_file source;
    dependency_state dep;
    sibling_state siblings;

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
