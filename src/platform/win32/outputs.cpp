// New output files and the lock of their directory. A new file is made
// under a fresh name beside its target (CREATE_NEW, so no existing file is
// ever taken over) and marked to be deleted when its last handle closes,
// so that it vanishes with the process whatever ends it; the mark is
// cancelled when the file is put in place, by a rename over the target.
// Where the system cannot mark it, the file is deleted on every exit the
// process controls.
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/win.h"

namespace win32 {

namespace {

// FILE_DISPOSITION_INFO_EX (Windows 10): delete on close, and cancel that.
constexpr int file_disposition_info_ex = 21;
constexpr DWORD disposition_delete = 0x1;
constexpr DWORD disposition_on_close = 0x8;
struct disposition_ex {
    DWORD flags;
};

enum class removal {
    on_close,   // deleted when the last handle closes; can be cancelled
    pending,    // marked for deletion now; can be cancelled
    by_the_run, // deleted by close_handle
};

struct new_output {
    HANDLE handle;
    std::wstring name;
    removal how;
};
std::vector<new_output> outputs;

new_output* entry_of(HANDLE h) {
    for (new_output& o : outputs)
        if (o.handle == h) return &o;
    return nullptr;
}

bool mark_for_deletion(HANDLE h, removal& how) {
    disposition_ex ex{disposition_delete | disposition_on_close};
    if (SetFileInformationByHandle(
            h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(file_disposition_info_ex), &ex, sizeof ex)) {
        how = removal::on_close;
        return true;
    }
    FILE_DISPOSITION_INFO plain{TRUE};
    if (SetFileInformationByHandle(h, FileDispositionInfo, &plain, sizeof plain)) {
        how = removal::pending;
        return true;
    }
    how = removal::by_the_run;
    return false;
}

bool cancel_deletion(new_output& o) {
    if (o.how == removal::on_close) {
        disposition_ex ex{disposition_on_close};
        if (!SetFileInformationByHandle(
                o.handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(file_disposition_info_ex), &ex,
                sizeof ex))
            return false;
    } else if (o.how == removal::pending) {
        FILE_DISPOSITION_INFO plain{FALSE};
        if (!SetFileInformationByHandle(o.handle, FileDispositionInfo, &plain, sizeof plain))
            return false;
    }
    // Deleted by the run from here on, should it not be put in place.
    o.how = removal::by_the_run;
    return true;
}

// The full path of a name, or empty (last error set).
std::wstring full_path(const wchar_t* name) {
    DWORD n = GetFullPathNameW(name, 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(name, n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return {};
    full.resize(n);
    return full;
}

} // namespace

sys::handle create_new_output(const char16_t* target) {
    std::wstring base(wide(target));
    static unsigned count = 0;
    HANDLE h = INVALID_HANDLE_VALUE;
    std::wstring name;
    for (int attempt = 0; attempt < 1000 && h == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t tail[48];
        std::swprintf(tail, sizeof tail / sizeof tail[0], L".%lu-%u.tmp",
                      static_cast<unsigned long>(GetCurrentProcessId()), ++count);
        name = base + tail;
        h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
                return sys::invalid_handle;
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_FILE_EXISTS);
        return sys::invalid_handle;
    }
    new_output o{h, name, removal::by_the_run};
    mark_for_deletion(h, o.how);
    outputs.push_back(o);
    SetLastError(ERROR_SUCCESS);
    return to_layer(h);
}

bool name_new_output(sys::handle h, const char16_t*) {
    new_output* o = entry_of(to_native(h));
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return cancel_deletion(*o);
}

bool replace_with_new_output(sys::handle h, const char16_t* target) {
    new_output* o = entry_of(to_native(h));
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::wstring full = full_path(wide(target));
    if (full.empty()) return false;
    // A rename through the open handle, replacing the target in one step.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
    std::copy(full.begin(), full.end(), info->FileName);
    bool done = SetFileInformationByHandle(o->handle, FileRenameInfo, info,
                                           static_cast<DWORD>(buffer.size())) != 0;
    if (!done) {
        DWORD code = GetLastError();
        if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED &&
            code != ERROR_INVALID_FUNCTION)
            return false;
        done = MoveFileExW(o->name.c_str(), full.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (!done) return false;
    }
    outputs.erase(outputs.begin() + (o - outputs.data()));
    return true;
}

bool close_new_output(void* h) {
    new_output* o = entry_of(h);
    if (!o) return false;
    std::wstring name = o->name;
    bool by_the_run = o->how == removal::by_the_run;
    outputs.erase(outputs.begin() + (o - outputs.data()));
    CloseHandle(h);
    if (by_the_run) DeleteFileW(name.c_str());
    return true;
}

sys::handle lock_output_directory(const char16_t* target) {
    std::wstring full = full_path(wide(target));
    if (full.empty()) return sys::invalid_handle;
    std::size_t sep = full.find_last_of(L"\\/");
    std::wstring dir = sep == std::wstring::npos ? L"." : full.substr(0, sep + 1);
    HANDLE d = CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (d == INVALID_HANDLE_VALUE) return sys::invalid_handle;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(d, &info) != 0;
    DWORD code = GetLastError();
    CloseHandle(d);
    if (!known) {
        SetLastError(code);
        return sys::invalid_handle;
    }
    // One mutex per directory, named after the directory itself (volume
    // and file index), however the path to it is spelt.
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0], L"Local\\vorlen-output-%08lx-%08lx%08lx",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    HANDLE m = CreateMutexW(nullptr, FALSE, name);
    if (m == nullptr) return sys::invalid_handle;
    // A holder that died leaves the mutex abandoned: it is then ours.
    DWORD waited = WaitForSingleObject(m, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        code = GetLastError();
        CloseHandle(m);
        SetLastError(code);
        return sys::invalid_handle;
    }
    SetLastError(ERROR_SUCCESS);
    return to_layer(m);
}

bool unlock_output_directory(sys::handle lock) {
    HANDLE m = to_native(lock);
    bool released = ReleaseMutex(m) != 0;
    CloseHandle(m);
    return released;
}

} // namespace win32
