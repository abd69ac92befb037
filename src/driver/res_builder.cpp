/*
 * Builds and tears down the run's one builder. The constructor takes the locked work area, splits
 * it into a read block, the out buffer and fixed buffers carved from its top, and saves the
 * current directory. The destructor goes back to that directory, closes the output files and frees
 * the memory.
 */
#include "driver/res_builder.h"

#include "fileio/console.h"

void output_files::close_all() {
    dep_phony.close();
    dep.close();
    records.close();
    ns_index.close();
    root_index.close();
    sort_calls.close();
    arrays.close();
    gzip_stage.close();
    br_stage.close();
    object.close();
    h.close();
    cpp.close();
}

res_builder::res_builder() {
    // The files a walk hands over are files, whatever their names.
    source.file.names_only = true;
    memory.allocate();
    // If the name table fails to start, the area is released too, so the one check below reports
    // either failure and has_work_area() stays false.
    if (memory.work_area && !ns.names.init()) memory.release();
    if (!memory.work_area) {
        con::report(con::msg::failure, "cannot allocate memory\n");
        return;
    }
    const std::uint32_t block = memory.block_size;
    auto* area = static_cast<unsigned char*>(memory.work_area);
    read_chunk = block;
    read_buf = area;
    out_buf = reinterpret_cast<char*>(area + block);
    // The fixed buffers, taken from the end of the work area down; the out
    // buffer ends where they begin.
    unsigned char* top = area + std::size_t{work_blocks} * block;
    auto take = [&top](std::uint32_t bytes) {
        top -= bytes;
        return top;
    };
    flat_name = reinterpret_cast<char*>(take(narrow_buffer_bytes));
    ns.indent = reinterpret_cast<char*>(take(narrow_buffer_bytes));
    ns.path = reinterpret_cast<char*>(take(narrow_buffer_bytes));
    ns.path_end = ns.path;
    ns.path_limit = ns.path + narrow_buffer_bytes;
    path = reinterpret_cast<char16_t*>(take(wide_buffer_bytes));
    pNAME_DST = reinterpret_cast<char16_t*>(take(wide_buffer_bytes));
    orig_dir = reinterpret_cast<char16_t*>(take(wide_buffer_bytes));
    dep.prefix = reinterpret_cast<char16_t*>(take(wide_buffer_bytes));
    object_work = take(object_work_bytes);
    out_end = reinterpret_cast<char*>(top);
    out_cap = static_cast<std::uint32_t>(out_end - out_buf);
    ns.indent[0] = 0;
    ns.path[0] = 0;
    flat_name[0] = 0;
    path[0] = 0;
    dep.prefix[0] = 0;

    std::uint32_t n = sys::api().get_current_directory(wide_buffer_units, orig_dir);
    // Zero means the call failed, and a count of wide_buffer_units or more means the path did not
    // fit. Either case leaves orig_dir empty, so return_to_start later returns false without a
    // message.
    if (n == 0 || n >= wide_buffer_units) orig_dir[0] = 0;
}

bool res_builder::return_to_start() {
    if (!memory.work_area || orig_dir[0] == 0) return false;
    if (sys::api().set_current_directory(orig_dir)) return true;
    std::uint32_t code = sys::api().get_last_error();
    // A failed change that leaves no error code is still taken as success.
    if (code == 0) return true;
    con::report(con::msg::failure, "failed to restore original directory: %i\n", {code});
    return false;
}

res_builder::~res_builder() {
    if (memory.work_area && orig_dir[0] != 0) return_to_start();
    out.close_all();
    if (siblings.memory) sys::api().heap_free(siblings.memory);
    memory.release();
}
