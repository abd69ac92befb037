#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/win.h"

namespace win32 {

namespace {

struct entry {
    std::u16string name;
    std::uint32_t attributes;
};

// One open search: the whole listing, read when it starts and sorted by
// name in code unit order, so that every file system (NTFS hands entries
// out in its own collation, FAT in creation order) and every platform
// delivers the same order. The system's search handle is closed before the
// first entry is handed out.
struct search {
    std::vector<entry> entries;
    std::size_t next = 0;
    // What the search ends with: ERROR_NO_MORE_FILES, or the code with
    // which FindNextFileW failed while the listing was read.
    DWORD end_code = ERROR_NO_MORE_FILES;
};

constexpr std::size_t name_cap = sizeof(sys::find_data::name) / sizeof(char16_t);

std::uint32_t attributes_of(const WIN32_FIND_DATAW& found) {
    std::uint32_t a = found.dwFileAttributes;
    // The system's own bits, directory bit first; a device is reported as
    // such and never as a directory.
    if (a & FILE_ATTRIBUTE_DEVICE) return (a & ~std::uint32_t{FILE_ATTRIBUTE_DIRECTORY});
    return a;
}

entry entry_of(const WIN32_FIND_DATAW& found) {
    entry e;
    std::size_t n = 0;
    while (n < name_cap - 1 && found.cFileName[n])
        ++n;
    e.name.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        e.name[i] = static_cast<char16_t>(found.cFileName[i]);
    e.attributes = attributes_of(found);
    return e;
}

void deliver(const entry& e, sys::find_data* out) {
    std::copy(e.name.begin(), e.name.end(), out->name);
    out->name[e.name.size()] = 0;
    out->attributes = e.attributes;
}

} // namespace

sys::handle find_first(const char16_t* pattern, sys::find_data* out) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(wide(pattern), &found);
    if (h == INVALID_HANDLE_VALUE) return sys::invalid_handle; // the reason is the last error
    auto* s = new (std::nothrow) search;
    if (!s) {
        FindClose(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return sys::invalid_handle;
    }
    do {
        s->entries.push_back(entry_of(found));
    } while (FindNextFileW(h, &found));
    s->end_code = GetLastError();
    FindClose(h);
    std::sort(s->entries.begin(), s->entries.end(),
              [](const entry& a, const entry& b) { return a.name < b.name; });
    deliver(s->entries[0], out);
    s->next = 1;
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<sys::handle>(s);
}

bool find_next(sys::handle h, sys::find_data* out) {
    auto* s = reinterpret_cast<search*>(h);
    if (s->next < s->entries.size()) {
        deliver(s->entries[s->next++], out);
        return true;
    }
    SetLastError(s->end_code);
    return false;
}

bool find_close(sys::handle h) {
    delete reinterpret_cast<search*>(h);
    return true;
}

std::uint32_t get_current_directory(std::uint32_t cap, char16_t* buf) {
    return GetCurrentDirectoryW(cap, wide(buf));
}

bool set_current_directory(const char16_t* dir) {
    return SetCurrentDirectoryW(wide(dir)) != 0;
}

bool get_path_identity(const char16_t* path, sys::file_identity* id, bool* is_directory,
                       bool* is_regular) {
    // Opening for attributes only follows links and opens directories
    // (backup semantics) without reading anything.
    HANDLE h = CreateFileW(wide(path), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    DWORD code = GetLastError();
    DWORD type = ok ? GetFileType(h) : FILE_TYPE_UNKNOWN;
    CloseHandle(h);
    if (!ok) {
        SetLastError(code);
        return false;
    }
    id->device = info.dwVolumeSerialNumber;
    id->inode = join(info.nFileIndexHigh, info.nFileIndexLow);
    *is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    *is_regular = !*is_directory && type == FILE_TYPE_DISK &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    return true;
}

} // namespace win32
