// The system layer: every operating-system service the tool uses, behind one
// table of plain functions. The core never includes a system header; it calls
// sys::api().<call>(...). Tests swap single entries of the table (see
// test::scoped_api) to drive failure paths that a real system would
// only produce by accident.
//
// The calls keep the shape and the error numbering of the Win32 API the tool
// was designed against: a failing call returns false/invalid and leaves its
// reason in the thread's last error code, which get_last_error() reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sys {

// Opaque handle of an open file, search or system object.
using handle = std::intptr_t;
inline constexpr handle invalid_handle = -1;

// Whether '\\' separates the components of a path for the system, as '/'
// does: on Windows. Elsewhere it is a character of a name.
#ifdef _WIN32
inline constexpr bool backslash_separates = true;
#else
inline constexpr bool backslash_separates = false;
#endif

// Error codes, numbered as on Win32 on every platform.
enum : std::uint32_t {
    error_success = 0,
    error_invalid_function = 1,
    error_file_not_found = 2,
    error_path_not_found = 3,
    error_too_many_open_files = 4,
    error_access_denied = 5,
    error_invalid_handle = 6,
    error_not_enough_memory = 8,
    error_invalid_data = 13,
    error_no_more_files = 18,
    error_write_fault = 29,
    error_read_fault = 30,
    error_sharing_violation = 32,
    error_handle_eof = 38,
    error_not_supported = 50,
    error_file_exists = 80,
    error_invalid_parameter = 87,
    error_broken_pipe = 109,
    error_disk_full = 112,
    error_insufficient_buffer = 122,
    error_invalid_name = 123,
    error_dir_not_empty = 145,
    error_busy = 170,
    error_already_exists = 183,
    error_filename_exceed_range = 206,
    error_directory = 267,
    error_not_a_reparse_point = 4390,
    error_privilege_not_held = 1314,
    error_not_all_assigned = 1300,
    error_cant_resolve_filename = 1921,
    error_io_device = 1117,
    error_write_protect = 19,
    error_not_same_device = 17,
    error_file_too_large = 223,
    error_no_system_resources = 1450,
    error_timeout = 1460,
};

// Access masks, dispositions and flags of create_file.
enum : std::uint32_t {
    generic_read = 0x80000000u,
    generic_write = 0x40000000u,
    generic_all = 0x10000000u,
};
enum : std::uint32_t {
    create_always = 2,
    open_existing = 3,
    open_always = 4,
};
enum : std::uint32_t {
    flag_delete_on_close = 0x04000000u,
    attribute_temporary = 0x00000100u,
    flag_sequential_scan = 0x08000000u,
    flag_backup_semantics = 0x02000000u,
    attribute_normal = 0x00000080u,
    attribute_directory = 0x00000010u,
    // Neither a regular file nor a directory (FIFO, socket, device).
    attribute_device = 0x00000040u,
};
enum seek_origin : std::uint32_t { seek_begin = 0, seek_current = 1, seek_end = 2 };
enum std_stream : std::uint32_t { std_input = 0, std_output = 1, std_error = 2 };

// A broken-down UTC time, as the system's file time conversion gives it.
struct system_time {
    std::uint16_t year, month, day_of_week, day, hour, minute, second, milliseconds;
};

// One entry of a directory search: the name (at most 259 units and a
// terminator) and the attribute bits (attribute_directory is the one used).
struct find_data {
    std::uint32_t attributes;
    char16_t name[260];
};

// Identity of a file (device and inode, or volume and file index), used to
// recognise a file reached under another name.
struct file_identity {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const file_identity&) const = default;
};

// Every call of the layer, declared once: X(result, name, parameters). The
// table below, the declarations of each backend (backend.h) and the table
// fill of each backend (api.cpp) all expand this list, so a new call is
// added here and implemented in each backend. Within the list comments are
// block comments, as it is one macro.
#define VORLEN_SYS_CALLS(X)                                                                        \
    /* Errors. */                                                                                  \
    X(std::uint32_t, get_last_error, ())                                                           \
    X(void, set_last_error, (std::uint32_t code))                                                  \
    /* The system's own text for an error code, with its line break, written                       \
       into buf (terminated); returns its length, or 0 when it has none. */                        \
    X(std::uint32_t, format_message, (std::uint32_t code, char16_t* buf, std::uint32_t cap))       \
                                                                                                   \
    /* Files. create_file sets the last error to error_already_exists after a                      \
       successful create_always/open_always open of a file that existed. */                        \
    X(sys::handle, create_file,                                                                    \
      (const char16_t* name, std::uint32_t access, std::uint32_t disposition,                      \
       std::uint32_t flags))                                                                       \
    X(sys::handle, get_std_handle, (sys::std_stream which))                                        \
    X(bool, set_std_handle, (sys::std_stream which, sys::handle h))                                \
    X(bool, read_file, (sys::handle h, void* buf, std::uint32_t count, std::uint32_t* done))       \
    X(bool, write_file,                                                                            \
      (sys::handle h, const void* data, std::uint32_t count, std::uint32_t* done))                 \
    /* Moves by a distance of 0 from origin. */                                                    \
    X(bool, set_file_pointer, (sys::handle h, sys::seek_origin origin))                            \
    X(bool, set_end_of_file, (sys::handle h))                                                      \
    X(bool, get_file_size, (sys::handle h, std::int64_t * size))                                   \
    /* Last-write time in 100-nanosecond units since 1601-01-01 UTC. A time                        \
       before 1601 wraps to a value of 2^63 or more. */                                            \
    X(bool, get_file_time, (sys::handle h, std::uint64_t * last_write))                            \
    X(bool, get_file_identity, (sys::handle h, sys::file_identity * id))                           \
    /* Closes h. A new output file (below) that was not put in place                               \
       vanishes with its handle, whatever name it had. */                                          \
    X(bool, close_handle, (sys::handle h))                                                         \
    X(bool, file_time_to_system_time, (std::uint64_t file_time, sys::system_time * out))           \
                                                                                                   \
    /* New output files, written beside the target they are to replace and                         \
       put in its place only when the run ends well. create_new_output                             \
       makes a new, empty file for reading and writing in the directory of                         \
       target; it never opens, empties or takes the name of an existing                            \
       file. Where the system allows, the file has no name until it is put                         \
       in place (or vanishes as soon as its process does); it takes the                            \
       target's permissions where the system keeps them. name_new_output                           \
       gives it a name beside the target if it has none: the step of                               \
       putting it in place that can fail for want of room or rights, done                          \
       before anything is replaced. replace_with_new_output then moves the                         \
       named file over target in one step; the handle stays open. */                               \
    X(sys::handle, create_new_output, (const char16_t* target))                                    \
    X(bool, name_new_output, (sys::handle h, const char16_t* target))                              \
    X(bool, replace_with_new_output, (sys::handle h, const char16_t* target))                      \
    /* An advisory lock on the directory of target, held until                                     \
       unlock_output_directory: a run that asks for it waits while another                         \
       holds it. It leaves no file behind. */                                                      \
    X(sys::handle, lock_output_directory, (const char16_t* target))                                \
    X(bool, unlock_output_directory, (sys::handle lock))                                           \
    /* The requests to end the process that it could catch (an interrupt,                          \
       a termination, a hang-up; on Windows the console's control events)                          \
       held back while the new files are put in place, so that only a kill                         \
       can leave some targets replaced and others not. One that arrives                            \
       meanwhile takes effect at the release, as it would have. */                                 \
    X(void, hold_termination_signals, ())                                                          \
    X(void, release_termination_signals, ())                                                       \
                                                                                                   \
    /* Directories. find_first yields the entries of a search sorted by name                       \
       (code unit order), or the one entry a path without wildcards names. */                      \
    X(sys::handle, find_first, (const char16_t* pattern, sys::find_data* out))                     \
    X(bool, find_next, (sys::handle h, sys::find_data * out))                                      \
    X(bool, find_close, (sys::handle h))                                                           \
    /* Returns the length written (without terminator), the size needed                            \
       (terminator included) when cap is too small, or 0 on failure. */                            \
    X(std::uint32_t, get_current_directory, (std::uint32_t cap, char16_t* buf))                    \
    X(bool, set_current_directory, (const char16_t* dir))                                          \
    /* Identity of the file or directory a path names (links followed). */                         \
    X(bool, get_path_identity,                                                                     \
      (const char16_t* path, sys::file_identity* id, bool* is_directory, bool* is_regular))        \
                                                                                                   \
    /* Memory. large_page_minimum is 0 when the system has no large pages. */                      \
    X(std::size_t, large_page_minimum, ())                                                         \
    X(void, get_system_info, (std::uint32_t * page_size, std::uint32_t * granularity))             \
    X(sys::handle, get_current_process, ())                                                        \
    /* 0 when it cannot be opened. */                                                              \
    X(sys::handle, open_process_token, (sys::handle process))                                      \
    X(bool, lookup_lock_privilege, (std::uint64_t * luid))                                         \
    X(bool, adjust_token_privilege, (sys::handle token, std::uint64_t luid))                       \
    X(void*, heap_alloc, (std::size_t size))                                                       \
    X(bool, heap_free, (void* p))                                                                  \
    X(bool, allocate_user_physical_pages,                                                          \
      (sys::handle process, std::uintptr_t * pages, std::uintptr_t * pfns))                        \
    X(void*, reserve_physical_range, (std::size_t size))                                           \
    /* With a null pfns array, unmaps that many pages. */                                          \
    X(bool, map_user_physical_pages,                                                               \
      (void* address, std::uintptr_t pages, const std::uintptr_t* pfns))                           \
    X(bool, free_user_physical_pages,                                                              \
      (sys::handle process, std::uintptr_t * pages, const std::uintptr_t* pfns))                   \
    X(bool, release_range, (void* address))                                                        \
    X(bool, set_working_set_size, (sys::handle process, std::size_t bytes))                        \
    X(void*, aligned_alloc, (std::size_t size, std::size_t alignment))                             \
    X(void, aligned_free, (void* p))                                                               \
    X(bool, lock_memory, (void* p, std::size_t size))                                              \
    X(bool, unlock_memory, (void* p, std::size_t size))                                            \
                                                                                                   \
    /* Console and process. write_console writes UTF-16 text to standard                           \
       output or standard error of the process as it started. */                                   \
    X(void, write_console, (sys::std_stream which, const char16_t* text, std::size_t units))       \
    X(int, read_console_char, ())                                                                  \
    X(bool, is_debugger_present, ())

// The table of calls, one function pointer each.
struct api_table {
#define VORLEN_SYS_POINTER(result, name, parameters) result(*name) parameters;
    VORLEN_SYS_CALLS(VORLEN_SYS_POINTER)
#undef VORLEN_SYS_POINTER
};

// The table in force. The backend fills it at start; tests replace entries.
api_table& api();
// The backend's own table, untouched by tests.
const api_table& native_api();

} // namespace sys
