#include "driver/res_builder.h"

#include "fileio/console.h"

res_builder::res_builder()
    : read_chunk(0), out_cap(0), flat_name_cap(narrow_buffer_bytes),
      dst_name_cap(wide_buffer_units), read_buf(nullptr), flat_name(nullptr), out_buf(nullptr),
      out_end(nullptr), indent(nullptr), ns_path(nullptr), ns_cur(nullptr), ns_end(nullptr),
      orig_dir(nullptr), path(nullptr), pNAME_DST(nullptr), label(nullptr), file_name(nullptr),
      root_offset(0), bom_len(0), text_size(0), text_units(0), remaining(0), size(0), read_count(0),
      prepared(0), written(0), encoding(0), content_type(8), ns_index_used(false),
      root_index_used(false), blank_line_due(true), after_namespace(false), depth(0), quiet(false),
      flat_labels(false), hierarchy(true), big_endian(false), date_text{}, date_lower{}, ns_done{},
      ns_levels(0), scope_ids{}, next_scope(0), walk_ids{}, walk_levels(0), targets{},
      target_count(0), target(nullptr), name_ext(nullptr), output_failed(false),
      embedding(nullptr), output_ids{}, output_id_count(0) {
    // The files a walk hands over are files, whatever their names.
    h_src.names_only = true;
    memory.verbose = false;
    memory.allocate();
    if (memory.work_area && !names.init()) memory.release();
    if (!memory.work_area) {
        con::report(con::msg::failure, "cannot allocate memory\n");
        return;
    }
    const std::uint32_t b = memory.block_size;
    auto* p = static_cast<unsigned char*>(memory.work_area);
    unsigned char* top = p + 6ull * b; // end of the work area
    read_chunk = b;
    read_buf = p;
    out_buf = reinterpret_cast<char*>(p + b);
    out_cap = 5 * b - top_bytes;
    out_end = reinterpret_cast<char*>(top - top_bytes);
    orig_dir = reinterpret_cast<char16_t*>(top - 589824);
    pNAME_DST = reinterpret_cast<char16_t*>(top - 458752);
    path = reinterpret_cast<char16_t*>(top - 327680);
    ns_path = reinterpret_cast<char*>(top - 196608);
    ns_cur = ns_path;
    ns_end = reinterpret_cast<char*>(top - 131072);
    indent = reinterpret_cast<char*>(top - 131072);
    flat_name = reinterpret_cast<char*>(top - 65536);
    indent[0] = 0;
    ns_path[0] = 0;
    flat_name[0] = 0;
    path[0] = 0;

    std::uint32_t n = sys::api().get_current_directory(wide_buffer_units, orig_dir);
    if (n == 0 || n >= wide_buffer_units) orig_dir[0] = 0;
}

bool res_builder::return_to_start() {
    if (!memory.work_area || orig_dir[0] == 0) return false;
    if (sys::api().set_current_directory(orig_dir)) return true;
    std::uint32_t code = sys::api().get_last_error();
    if (code == 0) return true;
    con::report(con::msg::failure, "failed to restore original directory: %i\n", {code});
    return false;
}

res_builder::~res_builder() {
    if (memory.work_area && orig_dir[0] != 0) return_to_start();
    h_dst_1_res.close();
    h_dst_2_arr.close();
    h_dst_3_all.close();
    h_dst_4_sort.close();
    h_dst_h.close();
    h_dst_cpp.close();
    memory.release();
}
