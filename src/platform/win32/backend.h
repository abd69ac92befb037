// Internals shared by the files of the Win32 backend. Every entry of the
// table is one or a few calls of the Win32 API; the thread's last error code
// is the system's own, so get_last_error is GetLastError.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys.h"

namespace win32 {

// Errors.
std::uint32_t get_last_error();
void set_last_error(std::uint32_t code);
std::uint32_t format_message(std::uint32_t code, char16_t* buf, std::uint32_t cap);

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
bool file_time_to_system_time(std::uint64_t file_time, sys::system_time* out);

// New output files and their directory's lock (outputs.cpp).
sys::handle create_new_output(const char16_t* target);
bool name_new_output(sys::handle h, const char16_t* target);
bool replace_with_new_output(sys::handle h, const char16_t* target);
sys::handle lock_output_directory(const char16_t* target);
bool unlock_output_directory(sys::handle lock);
// Closes h when it is a new output file (deleting it, as it was not put in
// place); false when it is not one.
bool close_new_output(void* h);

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

// Console and process. capture_std_streams remembers the standard output
// and error handles the process started with; write_console writes to those
// even after set_std_handle has replaced the standard output handle.
void capture_std_streams();
// Writes text to h: as UTF-16 when h is a console, else as UTF-8 bytes.
void write_text(sys::handle h, bool console, const char16_t* text, std::size_t units);
void write_console(sys::std_stream which, const char16_t* text, std::size_t units);
int read_console_char();
bool is_debugger_present();

} // namespace win32
