/*
 * Runs the arena's block through one object. The constructor zeroes every field, probes for large
 * pages and records the page size. allocate probes again, then tries physical pages under the lock
 * privilege. On any failure it falls back to one aligned allocation, locked after the working set
 * was raised. release gives the block back by whichever path allocate took, as recorded in awe and
 * locked, and the destructor calls it. Every system call goes through sys::api(), so a replaced
 * table sees them all.
 */
#include "memory/locked_memory.h"

#include <cstring>

#include "fileio/console.h"

namespace {

// Everything this file prints is a diagnostic; in the tests it reaches the error stream.
void report(const char* format, fmt::args list = {}) {
    con::report(con::msg::diagnostic, format, list);
}

} // namespace

// Zeroes all state. The destructor runs it only after release, which still needs work_area, aPFNs
// and the sizes.
void locked_memory::clear() {
    awe = false;
    locked = false;
    pages_requested = 0;
    pages = 0;
    pfn_size = 0;
    aPFNs = nullptr;
    process = 0;
    token = 0;
    page_size = 0;
    block_count = 0;
    block_size = 0;
    total_size = 0;
    work_area = nullptr;
}

locked_memory::locked_memory() {
    clear();
    probe_large_pages();
    std::uint32_t granularity = 0; // the system's; the arena has no use for it
    sys::api().get_system_info(&page_size, &granularity);
}

locked_memory::~locked_memory() {
    release();
    clear();
}

// Starts from the 2 MiB default and takes the system's large-page minimum only when it is nonzero
// and at most 0x0FFFFFFF. A 4 MiB minimum gives block_size 4,194,304 with awe set.
void locked_memory::probe_large_pages() {
    block_size = default_block_size;
    awe = false;
    std::size_t minimum = sys::api().large_page_minimum();
    // A granule the 32-bit sizes of the arena cannot hold six of is no
    // granule for it.
    if (minimum != 0 && minimum <= 0xFFFFFFFFu / 16) {
        block_size = static_cast<std::uint32_t>(minimum);
        awe = true;
    }
}

// Returns -1 when the privilege cannot be looked up, 0 when the adjustment call succeeds,
// otherwise the last error.
std::int32_t locked_memory::enable_lock_privilege(sys::handle for_token) {
    std::uint64_t luid = 0;
    if (!sys::api().lookup_lock_privilege(&luid)) return -1;
    if (sys::api().adjust_token_privilege(for_token, luid)) return 0;
    return static_cast<std::int32_t>(sys::api().get_last_error());
}

void* locked_memory::allocate_physical(std::uint32_t size) {
    const sys::api_table& os = sys::api();
    std::uint32_t granule = 0;
    os.get_system_info(&page_size, &granule);
    // A zero page size yields zero pages. Six 2 MiB granules, 12,582,912 bytes, at 4,096 bytes a
    // page give 3,072 pages and an array of 3,072 pointer-sized entries.
    pages_requested = page_size ? size / page_size : 0;
    pages = pages_requested;
    pfn_size = pages * static_cast<std::uint32_t>(sizeof(std::uintptr_t));
    aPFNs = static_cast<std::uintptr_t*>(os.heap_alloc(pfn_size));
    bool allocated = false;
    bool mapped = false;
    void* range = nullptr;
    if (aPFNs) {
        // The count goes in as the request and comes back as the grant. pages keeps the grant, so
        // every later map and free uses what was received.
        std::uintptr_t count = pages;
        allocated = os.allocate_user_physical_pages(process, &count, aPFNs);
        pages = static_cast<std::uint32_t>(count);
        range = os.reserve_physical_range(size);
        if (range) mapped = os.map_user_physical_pages(range, pages, aPFNs);
    }
    // The AWE line appears only when allocation or mapping failed; a short grant with both calls
    // succeeding skips it. Megabytes are bytes shifted right by 20: 3,072 × 4,096 >> 20 = 12.
    if (!(allocated && mapped))
        report(":: AWE %9u MB physical RAM at: 0x%08x\n",
               {(static_cast<std::uint64_t>(pages) * page_size) >> 20,
                static_cast<const void*>(range)});
    // Success also needs the full grant; fewer pages than requested fall through to the report and
    // the cleanup.
    if (allocated && mapped && pages >= pages_requested) return range;

    report("\n");
    report("Memory to request for PFN array\t%8Iu KB\taPFNs [0x%08Ix]\n",
           {static_cast<std::uint64_t>(pfn_size >> 10), static_cast<const void*>(aPFNs)});
    report(
        "Requested number of pages\t%8Iu\tRequested %5u MB\n",
        {static_cast<std::uint64_t>(pages_requested),
         static_cast<unsigned>((static_cast<std::uint64_t>(pages_requested) * page_size) >> 20)});
    report("Received  number of pages\t%8Iu\tReceived  %5u MB\n",
           {static_cast<std::uint64_t>(pages),
            static_cast<unsigned>((static_cast<std::uint64_t>(pages) * page_size) >> 20)});
    report("AllocateUserPhysicalPages\t%8s\tpage size %5u bytes\n",
           {allocated ? u"[OK]" : u"[FAILED]", page_size});
    report("MapUserPhysicalPages\t\t%8s\n", {mapped ? u"[OK]" : u"[FAILED]"});

    // Give back whatever was obtained; the outcome of these calls changes
    // nothing, so it is not looked at.
    if (range) {
        os.map_user_physical_pages(range, pages, nullptr);
        os.release_range(range);
    }
    if (aPFNs) {
        std::uintptr_t count = pages;
        os.free_user_physical_pages(process, &count, aPFNs);
        os.heap_free(aPFNs);
    }
    // Left null so that release sees no array held.
    aPFNs = nullptr;
    return nullptr;
}

std::int32_t locked_memory::allocate() {
    const sys::api_table& os = sys::api();
    // Probing again resets block_size and awe, so a fallback from an earlier call does not stick.
    // total_size is 12,582,912 for 2 MiB granules and 25,165,824 for 4 MiB.
    block_count = 6;
    probe_large_pages();
    total_size = block_count * block_size;
    process = os.get_current_process();
    token = os.open_process_token(process);

    if (awe) {
        awe = enable_lock_privilege(token) == 0;
        // The adjustment call can succeed while granting nothing and report that only through the
        // last error, so any nonzero error here sends the run down the aligned path.
        if (os.get_last_error() != 0) awe = false;
    }
    if (awe) {
        work_area = allocate_physical(total_size);
        if (!work_area) {
            awe = false;
            con::print_error_stderr(
                os.get_last_error(),
                u"!! Failed to allocate physical RAM, the feature will be disabled!");
        }
    }
    if (!awe) {
        // The bound is the block plus eight more granules: 12,582,912 + 8 × 2,097,152 = 29,360,128
        // bytes. Its result is ignored.
        os.set_working_set_size(process, static_cast<std::size_t>(total_size) + 8ull * block_size);
        work_area = os.aligned_alloc(total_size, block_size);
        // Only a block that was both obtained and locked is zeroed; when locking fails the block
        // is still kept, with whatever it held.
        locked = work_area != nullptr && os.lock_memory(work_area, total_size);
        if (locked) std::memset(work_area, 0, total_size);
    }
    if (work_area) return 0;
    con::print_error_stderr(os.get_last_error(), u"!! _aligned_malloc() failed to allocate RAM!");
    return -1;
}

std::int32_t locked_memory::release() {
    // Nothing held returns -1 before any system call, so a second release does nothing.
    if (!work_area) return -1;
    const sys::api_table& os = sys::api();
    total_size = block_size * block_count;
    // A physical or locked block is zeroed before it is given back; an unlocked aligned block is
    // freed as it is.
    if (awe || locked) std::memset(work_area, 0, total_size);
    if (awe) {
        // Teardown runs in the reverse order of allocate_physical: unmap, release the range, free
        // the granted pages, then free the array.
        os.map_user_physical_pages(work_area, pages, nullptr);
        os.release_range(work_area);
        std::uintptr_t count = pages;
        os.free_user_physical_pages(process, &count, aPFNs);
        os.heap_free(aPFNs);
        aPFNs = nullptr;
    } else {
        if (locked) os.unlock_memory(work_area, total_size);
        os.aligned_free(work_area);
    }
    work_area = nullptr;
    return 0;
}
