#include "platform/win32/backend.h"

namespace sys {

namespace {

api_table make_native() {
    // The standard streams as the process started, before anything can
    // replace the standard output handle.
    win32::capture_std_streams();
    api_table t{};
    t.get_last_error = win32::get_last_error;
    t.set_last_error = win32::set_last_error;
    t.format_message = win32::format_message;
    t.create_file = win32::create_file;
    t.get_std_handle = win32::get_std_handle;
    t.set_std_handle = win32::set_std_handle;
    t.read_file = win32::read_file;
    t.write_file = win32::write_file;
    t.set_file_pointer = win32::set_file_pointer;
    t.set_end_of_file = win32::set_end_of_file;
    t.get_file_size = win32::get_file_size;
    t.get_file_time = win32::get_file_time;
    t.get_file_identity = win32::get_file_identity;
    t.close_handle = win32::close_handle;
    t.file_time_to_system_time = win32::file_time_to_system_time;
    t.create_new_output = win32::create_new_output;
    t.name_new_output = win32::name_new_output;
    t.replace_with_new_output = win32::replace_with_new_output;
    t.lock_output_directory = win32::lock_output_directory;
    t.unlock_output_directory = win32::unlock_output_directory;
    t.find_first = win32::find_first;
    t.find_next = win32::find_next;
    t.find_close = win32::find_close;
    t.get_current_directory = win32::get_current_directory;
    t.set_current_directory = win32::set_current_directory;
    t.get_path_identity = win32::get_path_identity;
    t.large_page_minimum = win32::large_page_minimum;
    t.get_system_info = win32::get_system_info;
    t.get_current_process = win32::get_current_process;
    t.open_process_token = win32::open_process_token;
    t.lookup_lock_privilege = win32::lookup_lock_privilege;
    t.adjust_token_privilege = win32::adjust_token_privilege;
    t.heap_alloc = win32::heap_alloc;
    t.heap_free = win32::heap_free;
    t.allocate_user_physical_pages = win32::allocate_user_physical_pages;
    t.reserve_physical_range = win32::reserve_physical_range;
    t.map_user_physical_pages = win32::map_user_physical_pages;
    t.free_user_physical_pages = win32::free_user_physical_pages;
    t.release_range = win32::release_range;
    t.set_working_set_size = win32::set_working_set_size;
    t.aligned_alloc = win32::aligned_alloc;
    t.aligned_free = win32::aligned_free;
    t.lock_memory = win32::lock_memory;
    t.unlock_memory = win32::unlock_memory;
    t.write_console = win32::write_console;
    t.read_console_char = win32::read_console_char;
    t.is_debugger_present = win32::is_debugger_present;
    return t;
}

} // namespace

const api_table& native_api() {
    static const api_table native = make_native();
    return native;
}

api_table& api() {
    static api_table current = native_api();
    return current;
}

} // namespace sys
