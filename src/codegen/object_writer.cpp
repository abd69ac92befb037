// The object writer: arrays streamed into the data section, their
// symbols kept in a staging file, and the tables and headers written at
// the end (object_writer.h).
//
// Longer than 300 lines: one job, streaming the arrays and then writing the
// tables from the staging file, whose halves share the writer's state; the
// formats' own records are in elf_object.cpp and coff_object.cpp.
#include "codegen/object_writer.h"

#include <cstring>

#include "codegen/object_bytes.h"
#include "codegen/object_layout.h"
#include "fileio/console.h"

namespace codegen {

namespace {

// Source of zero bytes for array padding and table filler. end_array never asks for more than
// data_alignment bytes of it: an array starts aligned, so an empty one needs exactly
// data_alignment bytes (its 8-byte zero value plus the gap) and any other one fewer.
constexpr unsigned char zeros[data_alignment] = {};

// The most bytes the data section of a format holds. COFF counts the
// section's size and every file offset in 32 bits, the symbol table's
// offset (right behind the data) included.
std::uint64_t max_data_bytes(object_format f) {
    if (is_elf(f)) return std::uint64_t{1} << 62;
    // Worked for COFF with data at 144: 0xFFFFFFFF - 144 = 0xFFFFFF6F, rounded down to a multiple
    // of 16 gives 0xFFFFFF60, so the symbol table behind a full section still starts at an offset
    // that fits 32 bits.
    return (0xFFFFFFFFu - data_section_offset(f)) & ~std::uint64_t{data_alignment - 1};
}

// The most bytes of names the string table holds: ELF and COFF both give a
// name's place in it in 32 bits. Its fixed part (ELF's leading zero byte,
// COFF's size field) is taken off.
std::uint64_t max_name_bytes(object_format f) {
    // ELF leaves 0xFFFFFFFE bytes of names, COFF 0xFFFFFFFB.
    return 0xFFFFFFFFu - (is_elf(f) ? 1u : 4u);
}

// Only the first failure is kept; every later fail, and every call that checks w.error first,
// returns that first error and its value unchanged.
object_error fail(object_writer& w, object_error e, std::uint64_t value) {
    if (w.error == object_error::none) {
        w.error = e;
        w.error_value = value;
    }
    return w.error;
}

// error_call is set only together with the first error, so it names the call that went wrong
// first, not a later one.
object_error bad_call(object_writer& w, const char* call) {
    if (w.error == object_error::none) w.error_call = call;
    return fail(w, object_error::bad_call, 0);
}

bool write_out(object_writer& w, const void* data, std::uint32_t count) {
    // A zero count never reaches the file. A write that reports fewer bytes than asked counts as a
    // failure and records the handle's write_error.
    if (count == 0) return true;
    if (w.out->write(data, count) != static_cast<std::int32_t>(count)) {
        fail(w, object_error::write_failed, w.out->write_error);
        return false;
    }
    return true;
}

// Adds count bytes to the data section, written as they are.
bool put_data(object_writer& w, const void* data, std::uint32_t count) {
    // Compared against the room left instead of adding, so data_size + count cannot wrap; on
    // failure nothing is written and the value shown is the size the section would have reached.
    if (count > max_data_bytes(w.format) - w.data_size) {
        fail(w, object_error::data_too_large, w.data_size + count);
        return false;
    }
    if (!write_out(w, data, count)) return false;
    w.data_size += count;
    return true;
}

bool flush_staging(object_writer& w) {
    if (w.stage_used == 0) return true;
    // On a failed or short write stage_used is left as it was; the writer stops anyway, because
    // the error sticks.
    if (w.staging->write(w.stage_buf, w.stage_used) != static_cast<std::int32_t>(w.stage_used)) {
        fail(w, object_error::staging_failed, w.staging->write_error);
        return false;
    }
    w.stage_used = 0;
    return true;
}

// Copies count bytes behind the `used` bytes of a buffer of cap bytes,
// handing the buffer to flush whenever it is full.
bool put_buffered(object_writer& w, unsigned char* buf, std::uint32_t cap, std::uint32_t& used,
                  const void* data, std::uint64_t count, bool (*flush)(object_writer&)) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The buffer is flushed only when it is full and more bytes are still to come, so the last
    // partial buffer stays for the caller's own flush. n fits 32 bits because room is never more
    // than cap.
    while (count > 0) {
        if (used == cap && !flush(w)) return false;
        std::uint64_t room = cap - used;
        std::uint32_t n = static_cast<std::uint32_t>(count < room ? count : room);
        std::memcpy(buf + used, p, n);
        used += n;
        p += n;
        count -= n;
    }
    return true;
}

bool put_staging(object_writer& w, const void* data, std::uint64_t count) {
    return put_buffered(w, w.stage_buf, w.stage_cap, w.stage_used, data, count, flush_staging);
}

bool put_staging_u64(object_writer& w, std::uint64_t v) {
    unsigned char b[8];
    put_le64(b, v);
    return put_staging(w, b, 8);
}

// Makes the staging buffer hold at least one unread byte.
bool fill_staging(object_writer& w) {
    // Unread bytes left from the last read are used first; otherwise the whole staging half is
    // refilled from the file. A read of zero bytes means the file ended early and is recorded as
    // sys::error_handle_eof.
    if (w.stage_read < w.stage_used) return true;
    std::int32_t got = w.staging->read(w.stage_buf, w.stage_cap);
    if (got <= 0) {
        // The file ends before the arrays the writer recorded.
        fail(w, object_error::staging_failed,
             got < 0 ? w.staging->last_error : std::uint64_t{sys::error_handle_eof});
        return false;
    }
    w.stage_used = static_cast<std::uint32_t>(got);
    w.stage_read = 0;
    return true;
}

bool read_staging(object_writer& w, void* out, std::uint32_t count) {
    unsigned char* p = static_cast<unsigned char*>(out);
    // Loops across refills, so count may be larger than the staging half.
    while (count > 0) {
        if (!fill_staging(w)) return false;
        std::uint32_t n = w.stage_used - w.stage_read;
        if (n > count) n = count;
        std::memcpy(p, w.stage_buf + w.stage_read, n);
        w.stage_read += n;
        p += n;
        count -= n;
    }
    return true;
}

bool read_staging_u64(object_writer& w, std::uint64_t* v) {
    unsigned char b[8];
    if (!read_staging(w, b, 8)) return false;
    *v = get_le64(b);
    return true;
}

// The placeholder of the headers, the marker and the gap to the data.
bool put_start(object_writer& w) {
    // Zeroed room for the headers with only the marker filled in; the real headers are written
    // over it by put_header at the end. It writes data_section_offset bytes (96 for ELF, 144 for
    // COFF), which this buffer must hold.
    unsigned char start[data_alignment * 10] = {};
    std::uint32_t at = marker_offset(w.format);
    std::memcpy(start + at, marker_text, sizeof marker_text - 1);
    return write_out(w, start, data_section_offset(w.format));
}

} // namespace

std::uint32_t marker_offset(object_format f) {
    // The marker sits right behind the headers: at 64 in ELF, at 100 in COFF.
    return is_elf(f) ? elf_header_bytes : coff_headers_bytes;
}

std::uint32_t data_section_offset(object_format f) {
    // For COFF: 100 + 32 = 132, rounded up to 144; for ELF: 64 + 32 = 96, already aligned.
    return static_cast<std::uint32_t>(round_up(marker_offset(f) + marker_bytes, data_alignment));
}

// ELF stores every name with its terminator. COFF stores only names longer than 8 bytes, counting
// coff-i386's underscore: "name_long" on coff-i386 is 10 bytes and takes 11, "seven_7" becomes 8
// and takes 0 because it fits the symbol record.
std::uint64_t string_table_bytes(object_format f, std::uint64_t len) {
    if (is_elf(f)) return len + 1;
    std::uint64_t symbol_len = len + (prefixes_underscore(f) ? 1 : 0);
    return symbol_len > 8 ? symbol_len + 1 : 0;
}

object_error begin_object(object_writer& w, object_format f, file_handle& out, file_handle& staging,
                          unsigned char* work, std::uint32_t work_cap) {
    // w is reset and given its format and handles before the buffer check, so a rejected call
    // returns before put_start and writes nothing to out.
    w = object_writer{};
    w.format = f;
    w.out = &out;
    w.staging = &staging;
    if (!work || work_cap < min_object_work) return bad_call(w, "begin_object");
    w.stage_buf = work;
    // The work buffer is split in two; an odd size gives the extra byte to the tables: 65 becomes
    // 32 for staging and 33 for tables.
    w.stage_cap = work_cap / 2;
    w.table_buf = work + w.stage_cap;
    w.table_cap = work_cap - w.stage_cap;
    w.data_offset = data_section_offset(f);
    // A failure here is already in w.error, which is returned below.
    put_start(w);
    w.file_size = w.data_offset;
    return w.error;
}

object_error begin_array(object_writer& w, const char* name) {
    if (w.error != object_error::none) return w.error;
    // An array may not start while another is open or after finish_object.
    if (w.array_open || w.finished) return bad_call(w, "begin_array");
    if (w.array_count >= max_object_arrays)
        return fail(w, object_error::too_many_arrays, w.array_count + 1);
    std::size_t len = std::strlen(name);
    // The value recorded is the 1-based number this array would have had.
    if (len == 0) return fail(w, object_error::empty_name, w.array_count + 1);
    if (len > max_object_name) return fail(w, object_error::name_too_long, len);
    std::uint64_t more = string_table_bytes(w.format, len);
    // Checked as room left so the sum cannot wrap; the value shown is the total the names would
    // have reached.
    if (more > max_name_bytes(w.format) - w.name_bytes)
        return fail(w, object_error::names_too_large, w.name_bytes + more);

    // The record of the array: its offset and name now, its size when it
    // ends.
    unsigned char head[12];
    // Staging record: 8-byte offset, 4-byte name length, the name without its terminator;
    // end_array appends the 8-byte symbol size, and next_staged reads them back in this same
    // order.
    put_le64(head, w.data_size);
    put_le32(head + 8, static_cast<std::uint32_t>(len));
    if (!put_staging(w, head, sizeof head) || !put_staging(w, name, len)) return w.error;
    // The counters change only once the record is staged, so a failed call leaves them as they
    // were.
    w.name_bytes += more;
    ++w.array_count;
    w.array_open = true;
    w.array_offset = w.data_size;
    w.array_size = 0;
    return w.error;
}

object_error append_array_bytes(object_writer& w, const void* data, std::uint32_t count) {
    if (w.error != object_error::none) return w.error;
    if (!w.array_open) return bad_call(w, "append_array_bytes");
    // array_size grows only by bytes that reached the file.
    if (put_data(w, data, count)) w.array_size += count;
    return w.error;
}

object_error end_array(object_writer& w) {
    if (w.error != object_error::none) return w.error;
    if (!w.array_open) return bad_call(w, "end_array");
    // An empty array still holds one zero value.
    std::uint64_t symbol_size = w.array_size == 0 ? 8 : round_up(w.array_size, 8);
    // Example: 17 bytes at offset 32 give symbol size 24 and end 64, so 15 zero bytes follow; an
    // empty array at 0 gets size 8 and 16 zero bytes.
    std::uint64_t end = round_up(w.array_offset + symbol_size, data_alignment);
    if (!put_data(w, zeros, static_cast<std::uint32_t>(end - w.data_size)) ||
        !put_staging_u64(w, symbol_size))
        return w.error;
    w.array_open = false;
    return w.error;
}

object_error finish_object(object_writer& w) {
    if (w.error != object_error::none) return w.error;
    if (w.array_open || w.finished) return bad_call(w, "finish_object");
    // Set before any writing, so a second finish_object is out of order.
    w.finished = true;
    // The size restarts at the end of the data; put_table adds every table byte after it.
    w.file_size = w.data_offset + w.data_size;
    // All staged records must be in the file before the format code reads them back.
    if (!flush_staging(w)) return w.error;
    if (is_elf(w.format))
        finish_elf(w);
    else
        finish_coff(w);
    return w.error;
}

bool put_table(object_writer& w, const void* data, std::uint64_t count) {
    // file_size counts bytes when they are queued, before they reach the file.
    w.file_size += count;
    return put_buffered(w, w.table_buf, w.table_cap, w.table_used, data, count, flush_table);
}

bool put_table_zeros(object_writer& w, std::uint64_t count) {
    while (count > 0) {
        // Zeros are queued in pieces no larger than the zeros array.
        std::uint32_t n = count < sizeof zeros ? static_cast<std::uint32_t>(count) : sizeof zeros;
        if (!put_table(w, zeros, n)) return false;
        count -= n;
    }
    return true;
}

bool flush_table(object_writer& w) {
    if (!write_out(w, w.table_buf, w.table_used)) return false;
    w.table_used = 0;
    return true;
}

bool rewind_staging(object_writer& w) {
    // Moving back to the start and emptying the buffer makes the next fill_staging read the first
    // record again.
    if (w.staging->seek(sys::seek_begin) != 0) {
        fail(w, object_error::staging_failed, w.staging->last_error);
        return false;
    }
    w.stage_used = 0;
    w.stage_read = 0;
    return true;
}

bool next_staged(object_writer& w, staged_array& a, bool to_string_table) {
    unsigned char head[12];
    if (!read_staging(w, head, sizeof head)) return false;
    a.offset = get_le64(head);
    a.name_len = get_le32(head + 8);
    // Zeroed so a name shorter than head leaves zeros behind it; only the first sizeof a.head
    // bytes of a name are kept there.
    std::memset(a.head, 0, sizeof a.head);
    // ELF copies every name; COFF only the names too long for the symbol record, with coff-i386's
    // underscore in front.
    bool copy_name = to_string_table && string_table_bytes(w.format, a.name_len) > 0;
    if (copy_name && prefixes_underscore(w.format) && !put_table(w, "_", 1)) return false;
    std::uint32_t left = a.name_len;
    // The name is taken piece by piece straight out of the staging buffer, so a name longer than
    // that buffer (up to max_object_name) needs no more memory.
    while (left > 0) {
        if (!fill_staging(w)) return false;
        std::uint32_t n = w.stage_used - w.stage_read;
        if (n > left) n = left;
        const unsigned char* piece = w.stage_buf + w.stage_read;
        std::uint32_t at = a.name_len - left;
        for (std::uint32_t i = 0; i < n && at + i < sizeof a.head; ++i)
            a.head[at + i] = piece[i];
        if (copy_name && !put_table(w, piece, n)) return false;
        w.stage_read += n;
        left -= n;
    }
    if (copy_name && !put_table(w, zeros, 1)) return false;
    // The symbol size end_array staged after the name.
    return read_staging_u64(w, &a.symbol_size);
}

bool put_header(object_writer& w, const unsigned char* header, std::uint32_t count) {
    // Goes back to the start to write the real header over the placeholder put_start wrote; out
    // then stands right behind it.
    if (w.out->seek(sys::seek_begin) != 0) {
        fail(w, object_error::write_failed, w.out->last_error);
        return false;
    }
    return write_out(w, header, count);
}

void report_object_error(const object_writer& w) {
    const char* format_name = object_format_name(w.format);
    unsigned long long value = w.error_value;
    auto say = [](const char* text, fmt::args list) { con::report(con::msg::failure, text, list); };
    switch (w.error) {
    // No failure prints nothing.
    case object_error::none:
        break;
    case object_error::bad_call:
        say("data object written out of order [%hs]\n", {w.error_call});
        break;
    case object_error::empty_name:
        say("data object array without a name [array %llu]\n", {value});
        break;
    case object_error::name_too_long:
        say("data object array name too long [%llu bytes]\n", {value});
        break;
    case object_error::too_many_arrays:
        say("too many arrays for object format %hs [%llu]\n", {format_name, value});
        break;
    case object_error::data_too_large:
        say("data too large for object format %hs [%llu bytes]\n", {format_name, value});
        break;
    case object_error::names_too_large:
        say("array names too long for object format %hs [%llu bytes]\n", {format_name, value});
        break;
    case object_error::write_failed:
        say("failed to write data object [%llu]\n", {value});
        break;
    case object_error::staging_failed:
        say("failed to stage data object arrays [%llu]\n", {value});
        break;
    }
}

} // namespace codegen
