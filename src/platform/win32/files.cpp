#include <algorithm>

#include "platform/win32/backend.h"
#include "platform/win32/win.h"

namespace win32 {

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE; // 7

DWORD std_id(sys::std_stream which) {
    switch (which) {
    case sys::std_input:
        return STD_INPUT_HANDLE;
    case sys::std_output:
        return STD_OUTPUT_HANDLE;
    default:
        return STD_ERROR_HANDLE;
    }
}

bool is_pipe(HANDLE h) {
    return GetFileType(h) == FILE_TYPE_PIPE;
}

// A file that is gone when closed (a staging file) is made new: under its
// name or, when a file of that name is there, under the name with a number
// added, so that it never empties or deletes a file that happens to have
// that name. The last error is 0 afterwards, as for a new file.
sys::handle create_fresh(const char16_t* name, std::uint32_t access, std::uint32_t flags) {
    static char16_t fresh[65536 + 16];
    std::size_t n = 0;
    while (name[n])
        ++n;
    if (n + 16 > sizeof fresh / sizeof fresh[0]) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return sys::invalid_handle;
    }
    std::copy(name, name + n + 1, fresh);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (attempt > 0) {
            // name.1, name.2, ...
            char digits[8];
            int len = 0;
            for (int v = attempt; v > 0; v /= 10)
                digits[len++] = static_cast<char>('0' + v % 10);
            std::size_t at = n;
            fresh[at++] = u'.';
            while (len > 0)
                fresh[at++] = static_cast<char16_t>(digits[--len]);
            fresh[at] = 0;
        }
        HANDLE h = CreateFileW(wide(fresh), access, share_all, nullptr, CREATE_NEW, flags, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            SetLastError(ERROR_SUCCESS);
            return to_layer(h);
        }
        DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return sys::invalid_handle;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return sys::invalid_handle;
}

} // namespace

sys::handle create_file(const char16_t* name, std::uint32_t access, std::uint32_t disposition,
                        std::uint32_t flags) {
    if ((flags & FILE_FLAG_DELETE_ON_CLOSE) && disposition == CREATE_ALWAYS &&
        (access & (GENERIC_WRITE | GENERIC_ALL)))
        return create_fresh(name, access, flags);
    // The flags arrive as the caller means them, FILE_FLAG_DELETE_ON_CLOSE
    // of the staging files included. After a create-always or open-always
    // open the last error tells whether the file existed (183) or not (0).
    HANDLE h = CreateFileW(wide(name), access, share_all, nullptr, disposition, flags, nullptr);
    return to_layer(h);
}

sys::handle get_std_handle(sys::std_stream which) {
    if (which > sys::std_error) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return sys::invalid_handle;
    }
    HANDLE h = GetStdHandle(std_id(which));
    if (h == nullptr) {
        // A process without that stream (no console, nothing inherited).
        SetLastError(ERROR_INVALID_HANDLE);
        return sys::invalid_handle;
    }
    return to_layer(h);
}

bool set_std_handle(sys::std_stream which, sys::handle h) {
    if (which > sys::std_error) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return SetStdHandle(std_id(which), to_native(h)) != 0;
}

bool read_file(sys::handle h, void* buf, std::uint32_t count, std::uint32_t* done) {
    HANDLE file = to_native(h);
    char* p = static_cast<char*>(buf);
    std::uint32_t got = 0;
    // One ReadFile for a file. A pipe delivers what its writer wrote so
    // far, so it is read on until the count or the end of the data, and
    // its end (the writer closed it) is the end of the data, not a failure.
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, p + got, count - got, &n, nullptr)) {
            DWORD code = GetLastError();
            *done = got;
            if (code == ERROR_BROKEN_PIPE && is_pipe(file)) {
                SetLastError(ERROR_SUCCESS);
                return true;
            }
            SetLastError(code);
            return false;
        }
        got += n;
        if (n == 0 || got == count || !is_pipe(file)) break;
    }
    *done = got;
    return true;
}

bool write_file(sys::handle h, const void* data, std::uint32_t count, std::uint32_t* done) {
    HANDLE file = to_native(h);
    const char* p = static_cast<const char*>(data);
    std::uint32_t put = 0;
    while (put < count) {
        DWORD n = 0;
        if (!WriteFile(file, p + put, count - put, &n, nullptr)) {
            *done = put;
            return false;
        }
        if (n == 0) {
            *done = put;
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        put += n;
    }
    *done = put;
    return true;
}

bool set_file_pointer(sys::handle h, sys::seek_origin origin) {
    LARGE_INTEGER distance;
    distance.QuadPart = 0;
    return SetFilePointerEx(to_native(h), distance, nullptr, origin) != 0;
}

bool set_end_of_file(sys::handle h) {
    return SetEndOfFile(to_native(h)) != 0;
}

bool get_file_size(sys::handle h, std::int64_t* size) {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(to_native(h), &s)) return false;
    *size = s.QuadPart;
    return true;
}

bool get_file_time(sys::handle h, std::uint64_t* last_write) {
    FILETIME written;
    if (!GetFileTime(to_native(h), nullptr, nullptr, &written)) return false;
    *last_write = join(written.dwHighDateTime, written.dwLowDateTime);
    return true;
}

bool get_file_identity(sys::handle h, sys::file_identity* id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(to_native(h), &info)) return false;
    id->device = info.dwVolumeSerialNumber;
    id->inode = join(info.nFileIndexHigh, info.nFileIndexLow);
    return true;
}

bool close_handle(sys::handle h) {
    if (close_new_output(to_native(h))) return true;
    return CloseHandle(to_native(h)) != 0;
}

bool file_time_to_system_time(std::uint64_t file_time, sys::system_time* out) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(file_time);
    ft.dwHighDateTime = static_cast<DWORD>(file_time >> 32);
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&ft, &st)) return false;
    *out = {st.wYear, st.wMonth,  st.wDayOfWeek, st.wDay,
            st.wHour, st.wMinute, st.wSecond,    st.wMilliseconds};
    return true;
}

} // namespace win32
