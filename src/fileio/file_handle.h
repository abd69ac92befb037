// One open file with the error codes of its last failures. Every operation
// is one call of the system layer; open adds the tool's fixed flags, maps the
// names "-", "con" and "CON" to the standard streams, retries a failed
// create-always open for writing as an open of the existing file, and prints
// its own failure.
#pragma once

#include <cstdint>

#include "platform/sys.h"

// True for the names that stand for a standard stream: exactly "-", "con"
// or "CON".
bool is_std_alias(const char16_t* name);

// "<operation>(<name>)" into a 512-unit buffer, the caption of a failed
// file operation; a name too long for it is cut and marked with "...".
void make_caption(char16_t (&caption)[512], const char16_t* operation, const char16_t* name);

class file_handle {
  public:
    sys::handle h_file;
    bool is_open;
    // Open failures are not printed (for files the caller only probes).
    bool silent;
    std::uint32_t last_error;
    std::uint32_t write_error;
    // Names the object opens are always files: "-", "con" and "CON" are
    // not taken as the standard streams (set for the files a walk finds).
    bool names_only;

    file_handle();
    ~file_handle();
    file_handle(const file_handle&) = delete;
    file_handle& operator=(const file_handle&) = delete;

    // 0 on success, the error code on failure, -1 when the retry finds the
    // object already open. Judge the outcome by is_open.
    std::int32_t open(const char16_t* name, std::uint32_t access, std::uint32_t disposition,
                      std::uint32_t flags);
    // Opens a new, empty file for reading and writing beside target, to be
    // put in its place later (the system layer's create_new_output); closed
    // before that, it vanishes. Returns and prints like open, with the
    // caption "open(<target>)".
    std::int32_t open_new(const char16_t* target);
    // 0, or -1 when the object was not open.
    std::int32_t close();
    // Bytes read (0 at the end), or -1 with last_error set.
    std::int32_t read(void* buf, std::uint32_t count);
    // The count asked for, or -1 with write_error set.
    std::int32_t write(const void* data, std::uint32_t count);
    // 0 or the error code; recorded in last_error.
    std::uint32_t seek(sys::seek_origin origin);
    // 0 or the error code; recorded in write_error.
    std::uint32_t set_eof();
    // The size, or -1; last_error 0 on success.
    std::int64_t get_size();
    // 0 or the error code; the last-write time in 100-ns units since 1601.
    std::uint32_t get_time(std::uint64_t* last_write);

  private:
    // create_failure: nonzero for the open-existing retry of a failed
    // create-always open, whose code it is; the retry must leave the file
    // empty as the caller asked, and when it finds no file, the create's
    // own failure is the one that counts.
    std::int32_t open_as(const char16_t* name, std::uint32_t access, std::uint32_t disposition,
                         std::uint32_t flags, std::uint32_t create_failure);
    // Prints the failed open of name (unless silent) and records the code.
    std::int32_t open_failed(const char16_t* name, std::uint32_t code);
    void clear();
};
