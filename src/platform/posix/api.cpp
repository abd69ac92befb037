#include <csignal>

#include "platform/posix/backend.h"
#include "platform/posix/file_time.h"

namespace sys {

namespace {

std::uint32_t get_last_error_impl() {
    return posix::get_error();
}
void set_last_error_impl(std::uint32_t code) {
    posix::set_error(code);
}

api_table make_native() {
    // A write to a closed pipe or past the file size limit is an error the
    // tool reports, not a reason for the process to die.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    api_table t{};
    t.get_last_error = get_last_error_impl;
    t.set_last_error = set_last_error_impl;
    t.format_message = posix::format_message;
    t.create_file = posix::create_file;
    t.get_std_handle = posix::get_std_handle;
    t.set_std_handle = posix::set_std_handle;
    t.read_file = posix::read_file;
    t.write_file = posix::write_file;
    t.set_file_pointer = posix::set_file_pointer;
    t.set_end_of_file = posix::set_end_of_file;
    t.get_file_size = posix::get_file_size;
    t.get_file_time = posix::get_file_time;
    t.get_file_identity = posix::get_file_identity;
    t.close_handle = posix::close_handle;
    t.file_time_to_system_time = posix_file_time_to_system_time;
    t.create_new_output = posix::create_new_output;
    t.name_new_output = posix::name_new_output;
    t.replace_with_new_output = posix::replace_with_new_output;
    t.lock_output_directory = posix::lock_output_directory;
    t.unlock_output_directory = posix::unlock_output_directory;
    t.find_first = posix::find_first;
    t.find_next = posix::find_next;
    t.find_close = posix::find_close;
    t.get_current_directory = posix::get_current_directory;
    t.set_current_directory = posix::set_current_directory;
    t.get_path_identity = posix::get_path_identity;
    t.large_page_minimum = posix::large_page_minimum;
    t.get_system_info = posix::get_system_info;
    t.get_current_process = posix::get_current_process;
    t.open_process_token = posix::open_process_token;
    t.lookup_lock_privilege = posix::lookup_lock_privilege;
    t.adjust_token_privilege = posix::adjust_token_privilege;
    t.heap_alloc = posix::heap_alloc;
    t.heap_free = posix::heap_free;
    t.allocate_user_physical_pages = posix::allocate_user_physical_pages;
    t.reserve_physical_range = posix::reserve_physical_range;
    t.map_user_physical_pages = posix::map_user_physical_pages;
    t.free_user_physical_pages = posix::free_user_physical_pages;
    t.release_range = posix::release_range;
    t.set_working_set_size = posix::set_working_set_size;
    t.aligned_alloc = posix::aligned_alloc;
    t.aligned_free = posix::aligned_free;
    t.lock_memory = posix::lock_memory;
    t.unlock_memory = posix::unlock_memory;
    t.write_console = posix::write_console;
    t.read_console_char = posix::read_console_char;
    t.is_debugger_present = posix::is_debugger_present;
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
