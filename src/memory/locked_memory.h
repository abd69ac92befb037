// The one block of working memory of a run: block_count granules of
// block_size bytes, kept resident for the whole run. Taken as physical large
// pages mapped into a reserved range when the system has large pages and the
// process may lock memory, otherwise as one aligned allocation locked into
// memory after the working-set bounds were raised for it. Given back cleared.
#pragma once

#include <cstdint>

#include "platform/sys.h"

class locked_memory {
  public:
    bool awe;
    bool locked;
    std::uint32_t pages_requested;
    std::uint32_t pages;
    std::uint32_t pfn_size;
    std::uintptr_t* aPFNs;
    sys::handle process;
    sys::handle token;
    std::uint32_t page_size;
    std::uint32_t block_count;
    std::uint32_t block_size;
    std::uint32_t total_size;
    void* work_area;

    static constexpr std::uint32_t default_block_size = 0x200000;

    locked_memory();
    ~locked_memory();
    locked_memory(const locked_memory&) = delete;
    locked_memory& operator=(const locked_memory&) = delete;

    // 0 when a block is held on return, -1 when none could be obtained.
    std::int32_t allocate();
    // 0 when a block was given back, -1 when none was held.
    std::int32_t release();

  private:
    void probe_large_pages();
    std::int32_t enable_lock_privilege(sys::handle token);
    void* allocate_physical(std::uint32_t size);
    void clear();
};
