// Memory services. Large pages are the system's huge pages: when some are
// reserved (/proc/sys/vm/nr_hugepages), their size is the large page
// minimum and the physical path takes them from a huge-page memory file,
// mapped into a reserved, aligned range. Locking memory needs CAP_IPC_LOCK
// or a memlock limit that covers the block; raising the working-set bounds
// means raising that limit.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/posix/backend.h"

namespace posix {

namespace {

// Reserved ranges and their sizes, since releasing one names only its start.
struct range {
    void* start;
    std::size_t size;
};
range ranges[8];

std::size_t page_size() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A page frame number names page `index` of the memory file `fd`.
constexpr unsigned pfn_shift = 32;
std::uintptr_t make_pfn(int fd, std::uintptr_t index) {
    return (static_cast<std::uintptr_t>(fd) << pfn_shift) | index;
}
int pfn_fd(std::uintptr_t pfn) {
    return static_cast<int>(pfn >> pfn_shift);
}
std::uintptr_t pfn_index(std::uintptr_t pfn) {
    return pfn & 0xFFFFFFFFu;
}

bool has_lock_capability() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    unsigned long long caps = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "CapEff: %llx", &caps) == 1) break;
    std::fclose(f);
    constexpr int cap_ipc_lock = 14;
    return (caps >> cap_ipc_lock) & 1;
}

} // namespace

std::size_t large_page_minimum() {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    unsigned long long total = 0, size_kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        std::sscanf(line, "HugePages_Total: %llu", &total);
        std::sscanf(line, "Hugepagesize: %llu kB", &size_kb);
    }
    std::fclose(f);
    return total > 0 ? static_cast<std::size_t>(size_kb * 1024) : 0;
}

void get_system_info(std::uint32_t* page, std::uint32_t* granularity) {
    *page = static_cast<std::uint32_t>(page_size());
    *granularity = *page;
}

sys::handle get_current_process() {
    return static_cast<sys::handle>(::getpid());
}

sys::handle open_process_token(sys::handle process) {
    return process != 0 ? 1 : 0;
}

bool lookup_lock_privilege(std::uint64_t* luid) {
    *luid = 1;
    return true;
}

bool adjust_token_privilege(sys::handle token, std::uint64_t luid) {
    if (token == 0 || luid != 1) {
        set_last_error(sys::error_invalid_handle);
        return false;
    }
    // The call succeeds; whether the privilege is held shows in the last
    // error code, as on the system the arena was designed for. The block
    // of the physical path is six large pages.
    bool held = has_lock_capability();
    if (!held) {
        struct rlimit rl;
        std::size_t block = 6 * large_page_minimum();
        held = ::getrlimit(RLIMIT_MEMLOCK, &rl) == 0 &&
               (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= block);
    }
    set_last_error(held ? sys::error_success : sys::error_not_all_assigned);
    return true;
}

void* heap_alloc(std::size_t size) {
    return std::malloc(size);
}

bool heap_free(void* p) {
    std::free(p);
    return true;
}

bool allocate_user_physical_pages(sys::handle, std::uintptr_t* pages, std::uintptr_t* pfns) {
    std::size_t bytes = *pages * page_size();
    int fd = ::memfd_create("vorlen-arena", MFD_HUGETLB | MFD_CLOEXEC);
    if (fd < 0) {
        set_errno_error(errno);
        *pages = 0;
        return false;
    }
    // Reserving the huge pages now makes a shortage show here, not as a
    // fault on first touch.
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0 ||
        ::fallocate(fd, 0, 0, static_cast<off_t>(bytes)) != 0) {
        int err = errno;
        ::close(fd);
        set_errno_error(err, err == ENOSPC || err == ENOMEM ? sys::error_no_system_resources
                                                            : errno_to_code(err));
        *pages = 0;
        return false;
    }
    for (std::uintptr_t i = 0; i < *pages; ++i)
        pfns[i] = make_pfn(fd, i);
    return true;
}

void* reserve_physical_range(std::size_t size) {
    std::size_t align = large_page_minimum();
    if (align == 0) align = page_size();
    std::size_t span = size + align;
    void* p = ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        set_errno_error(errno);
        return nullptr;
    }
    auto start = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t aligned = (start + align - 1) / align * align;
    if (aligned > start) ::munmap(p, aligned - start);
    std::size_t tail = (start + span) - (aligned + size);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    for (range& r : ranges) {
        if (!r.start) {
            r = {reinterpret_cast<void*>(aligned), size};
            return r.start;
        }
    }
    ::munmap(reinterpret_cast<void*>(aligned), size);
    set_last_error(sys::error_no_system_resources);
    return nullptr;
}

bool map_user_physical_pages(void* address, std::uintptr_t pages, const std::uintptr_t* pfns) {
    std::size_t bytes = pages * page_size();
    if (!pfns) {
        void* p = ::mmap(address, bytes, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        if (p == MAP_FAILED) {
            set_errno_error(errno);
            return false;
        }
        return true;
    }
    if (pages == 0) return true;
    // The pages of one allocation lie in one memory file in order, so they
    // map as one run.
    int fd = pfn_fd(pfns[0]);
    for (std::uintptr_t i = 1; i < pages; ++i) {
        if (pfn_fd(pfns[i]) != fd || pfn_index(pfns[i]) != pfn_index(pfns[0]) + i) {
            set_last_error(sys::error_invalid_parameter);
            return false;
        }
    }
    void* p = ::mmap(address, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd,
                     static_cast<off_t>(pfn_index(pfns[0]) * page_size()));
    if (p == MAP_FAILED) {
        set_errno_error(errno);
        return false;
    }
    return true;
}

bool free_user_physical_pages(sys::handle, std::uintptr_t* pages, const std::uintptr_t* pfns) {
    if (*pages == 0) return true;
    ::close(pfn_fd(pfns[0]));
    return true;
}

bool release_range(void* address) {
    for (range& r : ranges) {
        if (r.start == address && address) {
            ::munmap(r.start, r.size);
            r = {nullptr, 0};
            return true;
        }
    }
    set_last_error(sys::error_invalid_parameter);
    return false;
}

bool set_working_set_size(sys::handle, std::size_t bytes) {
    struct rlimit rl;
    if (::getrlimit(RLIMIT_MEMLOCK, &rl) != 0) return false;
    if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= bytes) return true; // never lowered
    struct rlimit want = rl;
    want.rlim_cur = bytes;
    if (want.rlim_max != RLIM_INFINITY && want.rlim_max < bytes) want.rlim_max = bytes;
    if (::setrlimit(RLIMIT_MEMLOCK, &want) == 0) return true;
    // Without the right to raise the hard limit, go as far as it allows.
    if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max > rl.rlim_cur) {
        want = rl;
        want.rlim_cur = rl.rlim_max;
        ::setrlimit(RLIMIT_MEMLOCK, &want);
    }
    set_errno_error(EPERM);
    return false;
}

void* aligned_alloc(std::size_t size, std::size_t alignment) {
    void* p = nullptr;
    int err = ::posix_memalign(&p, alignment, size);
    if (err != 0) {
        set_errno_error(err);
        return nullptr;
    }
    return p;
}

void aligned_free(void* p) {
    std::free(p);
}

bool lock_memory(void* p, std::size_t size) {
    if (::mlock(p, size) != 0) {
        set_errno_error(errno);
        return false;
    }
    return true;
}

bool unlock_memory(void* p, std::size_t size) {
    if (::munlock(p, size) != 0) {
        set_errno_error(errno);
        return false;
    }
    return true;
}

} // namespace posix
