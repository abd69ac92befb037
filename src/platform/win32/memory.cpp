// Memory services: the large-page query, the lock-memory privilege, the
// physical pages of Address Windowing Extensions, and the aligned, locked
// heap block the arena falls back to.
#include <cstdlib>
#include <malloc.h>

#include "platform/win32/backend.h"
#include "platform/win32/win.h"

namespace win32 {

namespace {

// The page frame numbers of the layer and of the system are both
// pointer-sized unsigned integers; only their type names differ between
// 32 and 64 bits.
static_assert(sizeof(std::uintptr_t) == sizeof(ULONG_PTR), "page frame numbers differ in size");
ULONG_PTR* frames(const std::uintptr_t* pfns) {
    return reinterpret_cast<ULONG_PTR*>(const_cast<std::uintptr_t*>(pfns));
}

using large_page_minimum_fn = SIZE_T(WINAPI*)();

} // namespace

std::size_t large_page_minimum() {
    // Looked up at run time: systems before Vista have no such call. The
    // module is only asked for an address, so its references need not be
    // resolved.
    HMODULE kernel = LoadLibraryExW(L"kernel32.dll", nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!kernel) return 0;
    std::size_t minimum = 0;
    FARPROC found = GetProcAddress(kernel, "GetLargePageMinimum");
    if (found) {
        // Through the generic function type, which converts to any other.
        auto query = reinterpret_cast<large_page_minimum_fn>(reinterpret_cast<void (*)()>(found));
        minimum = query();
    }
    FreeLibrary(kernel);
    return minimum;
}

void get_system_info(std::uint32_t* page_size, std::uint32_t* granularity) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    *page_size = info.dwPageSize;
    *granularity = info.dwAllocationGranularity;
}

// The pseudo handle of the running process, (HANDLE)-1, as the system
// gives it; it is never closed.
sys::handle get_current_process() {
    return to_layer(GetCurrentProcess());
}

sys::handle open_process_token(sys::handle process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(to_native(process), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return 0;
    return to_layer(token);
}

bool lookup_lock_privilege(std::uint64_t* luid) {
    LUID id;
    if (!LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &id)) return false;
    *luid = join(static_cast<DWORD>(id.HighPart), id.LowPart);
    return true;
}

bool adjust_token_privilege(sys::handle token, std::uint64_t luid) {
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid.LowPart = static_cast<DWORD>(luid);
    privileges.Privileges[0].Luid.HighPart = static_cast<LONG>(luid >> 32);
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // Success with ERROR_NOT_ALL_ASSIGNED (1300) left in the last error
    // means the account does not hold the privilege; the caller reads it.
    return AdjustTokenPrivileges(to_native(token), FALSE, &privileges, 0, nullptr, nullptr) != 0;
}

void* heap_alloc(std::size_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size);
}

bool heap_free(void* p) {
    return HeapFree(GetProcessHeap(), 0, p) != 0;
}

bool allocate_user_physical_pages(sys::handle process, std::uintptr_t* pages,
                                  std::uintptr_t* pfns) {
    ULONG_PTR count = *pages;
    bool ok = AllocateUserPhysicalPages(to_native(process), &count, frames(pfns)) != 0;
    *pages = count;
    return ok;
}

void* reserve_physical_range(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_PHYSICAL, PAGE_READWRITE);
}

bool map_user_physical_pages(void* address, std::uintptr_t pages, const std::uintptr_t* pfns) {
    return MapUserPhysicalPages(address, pages, pfns ? frames(pfns) : nullptr) != 0;
}

bool free_user_physical_pages(sys::handle process, std::uintptr_t* pages,
                              const std::uintptr_t* pfns) {
    ULONG_PTR count = *pages;
    bool ok = FreeUserPhysicalPages(to_native(process), &count, frames(pfns)) != 0;
    *pages = count;
    return ok;
}

bool release_range(void* address) {
    return VirtualFree(address, 0, MEM_RELEASE) != 0;
}

bool set_working_set_size(sys::handle process, std::size_t bytes) {
    return SetProcessWorkingSetSize(to_native(process), bytes, bytes) != 0;
}

void* aligned_alloc(std::size_t size, std::size_t alignment) {
    void* p = _aligned_malloc(size, alignment);
    // The C runtime reports through errno; the arena prints the last error.
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

void aligned_free(void* p) {
    _aligned_free(p);
}

bool lock_memory(void* p, std::size_t size) {
    return VirtualLock(p, size) != 0;
}

bool unlock_memory(void* p, std::size_t size) {
    return VirtualUnlock(p, size) != 0;
}

} // namespace win32
