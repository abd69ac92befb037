// Internals shared by the files of the POSIX backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sys.h"

namespace posix {

// The thread's last error code (one thread runs the tool).
void set_error(std::uint32_t code);
std::uint32_t get_error();
// Maps errno to the error numbering of the layer and makes it the last
// error; remembers errno so that the message text is the system's own.
std::uint32_t set_errno_error(int err);
// The same with a code chosen by the caller for that errno.
std::uint32_t set_errno_error(int err, std::uint32_t code);
std::uint32_t errno_to_code(int err);
std::uint32_t format_message(std::uint32_t code, char16_t* buf, std::uint32_t cap);

// A scratch buffer for converting one path to bytes; large enough for any
// path of the core (65,536 units of up to 3 bytes).
inline constexpr std::size_t path_bytes_cap = 65536 * 3 + 4;
// Converts path into the scratch buffer; null (last error set to
// error_filename_exceed_range) when it cannot be converted.
const char* path_to_bytes(const char16_t* path);
// After a failed open of a path that reported ENOENT: 2 when the directory
// holding it exists, else 3, as the Win32 numbering tells them apart.
std::uint32_t missing_path_code(const char* bytes);

// Files.
sys::handle create_file(const char16_t* name, std::uint32_t access, std::uint32_t disposition,
                        std::uint32_t flags);
sys::handle get_std_handle(sys::std_stream which);
bool set_std_handle(sys::std_stream which, sys::handle h);
bool read_file(sys::handle h, void* buf, std::uint32_t count, std::uint32_t* done);
bool write_file(sys::handle h, const void* data, std::uint32_t count, std::uint32_t* done);
bool set_file_pointer(sys::handle h, sys::seek_origin origin);
bool set_end_of_file(sys::handle h);
bool get_file_size(sys::handle h, std::int64_t* size);
bool get_file_time(sys::handle h, std::uint64_t* last_write);
bool get_file_identity(sys::handle h, sys::file_identity* id);
bool close_handle(sys::handle h);
// The directory part of a path in bytes: "." when it has none.
std::string directory_of(const char* path);

// New output files and their directory's lock (outputs.cpp).
sys::handle create_new_output(const char16_t* target);
bool name_new_output(sys::handle h, const char16_t* target);
bool replace_with_new_output(sys::handle h, const char16_t* target);
sys::handle lock_output_directory(const char16_t* target);
bool unlock_output_directory(sys::handle lock);
// Called as fd is closed: a new output file not in place loses its name.
void forget_new_output(int fd);
// New output files are made without a name where the file system allows;
// tests turn this off to take the way of named files on any system.
extern bool nameless_outputs;

// Seconds and nanoseconds since 1970 onto 100-nanosecond units since 1601;
// a time the file time cannot hold (before 1601, or past the largest value
// below 2^63, in the year 30828) gives 2^63.
std::uint64_t unix_to_file_time(std::int64_t seconds, std::int64_t nanoseconds);

// Directories.
sys::handle find_first(const char16_t* pattern, sys::find_data* out);
bool find_next(sys::handle h, sys::find_data* out);
bool find_close(sys::handle h);
std::uint32_t get_current_directory(std::uint32_t cap, char16_t* buf);
bool set_current_directory(const char16_t* dir);
bool get_path_identity(const char16_t* path, sys::file_identity* id, bool* is_directory,
                       bool* is_regular);

// Memory.
std::size_t large_page_minimum();
void get_system_info(std::uint32_t* page_size, std::uint32_t* granularity);
sys::handle get_current_process();
sys::handle open_process_token(sys::handle process);
bool lookup_lock_privilege(std::uint64_t* luid);
bool adjust_token_privilege(sys::handle token, std::uint64_t luid);
void* heap_alloc(std::size_t size);
bool heap_free(void* p);
bool allocate_user_physical_pages(sys::handle process, std::uintptr_t* pages, std::uintptr_t* pfns);
void* reserve_physical_range(std::size_t size);
bool map_user_physical_pages(void* address, std::uintptr_t pages, const std::uintptr_t* pfns);
bool free_user_physical_pages(sys::handle process, std::uintptr_t* pages,
                              const std::uintptr_t* pfns);
bool release_range(void* address);
bool set_working_set_size(sys::handle process, std::size_t bytes);
void* aligned_alloc(std::size_t size, std::size_t alignment);
void aligned_free(void* p);
bool lock_memory(void* p, std::size_t size);
bool unlock_memory(void* p, std::size_t size);

// Console and process.
void write_console(sys::std_stream which, const char16_t* text, std::size_t units);
int read_console_char();
bool is_debugger_present();

} // namespace posix
