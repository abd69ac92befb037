// The locked memory arena over the real Win32 calls: what this system
// answers to the large-page query and the lock-memory privilege, the block
// that results, and the fallback when physical pages cannot be had.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "memory/locked_memory.h"
#include "platform/win32/win.h"
#include "support/harness.h"

namespace {

const sys::api_table& os() {
    return sys::native_api();
}

bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether this process may enable the lock-memory privilege, asked the way
// the arena asks.
bool lock_privilege_held() {
    sys::handle token = os().open_process_token(os().get_current_process());
    std::uint64_t luid = 0;
    bool held = token != 0 && os().lookup_lock_privilege(&luid) &&
                os().adjust_token_privilege(token, luid) && os().get_last_error() == 0;
    if (token != 0) os().close_handle(token);
    return held;
}

// Whether the system hands out physical pages to this process at all.
bool physical_pages_available() {
    std::uintptr_t pfn[1] = {};
    std::uintptr_t pages = 1;
    if (!os().allocate_user_physical_pages(os().get_current_process(), &pages, pfn)) return false;
    os().free_user_physical_pages(os().get_current_process(), &pages, pfn);
    return pages == 1;
}

bool all_zero(const void* p, std::size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

TEST(win32_arena, wine_has_2_mib_large_pages_but_no_lock_privilege_nor_physical_pages) {
    if (!under_wine()) GTEST_SKIP() << "what Wine answers; this is not Wine";
    EXPECT_EQ(os().large_page_minimum(), 2u * 1024 * 1024);
    // The adjustment succeeds and leaves ERROR_NOT_ALL_ASSIGNED behind.
    sys::handle token = os().open_process_token(os().get_current_process());
    ASSERT_NE(token, 0);
    std::uint64_t luid = 0;
    ASSERT_TRUE(os().lookup_lock_privilege(&luid));
    EXPECT_EQ(luid, 4u); // SE_LOCK_MEMORY_PRIVILEGE
    os().set_last_error(0);
    EXPECT_TRUE(os().adjust_token_privilege(token, luid));
    EXPECT_EQ(os().get_last_error(), 1300u);
    os().close_handle(token);
    EXPECT_FALSE(physical_pages_available());
    EXPECT_EQ(os().reserve_physical_range(12u * 1024 * 1024), nullptr);
}

TEST(win32_arena, the_block_this_system_gives) {
    test::console_capture console;
    std::size_t minimum = os().large_page_minimum();
    bool held = minimum != 0 && lock_privilege_held();
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0) << console.err();
    ASSERT_NE(m.work_area, nullptr);
    std::uint32_t granule = minimum ? static_cast<std::uint32_t>(minimum) : 0x200000u;
    EXPECT_EQ(m.block_size, granule);
    EXPECT_EQ(m.total_size, 6 * granule);
    if (!held) {
        // The aligned path, silently: aligned to the granule, locked (the
        // working set was raised for it) and cleared.
        EXPECT_FALSE(m.awe);
        EXPECT_TRUE(m.locked);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.work_area) % granule, 0u);
        EXPECT_TRUE(all_zero(m.work_area, m.total_size));
        EXPECT_EQ(console.err(), "");
    } else if (m.awe) {
        EXPECT_GE(m.pages, m.pages_requested);
        EXPECT_EQ(console.err(), "");
    }
    // Usable from end to end.
    std::memset(m.work_area, 0x5A, m.total_size);
    EXPECT_EQ(m.release(), 0);
    EXPECT_EQ(m.release(), -1);
}

TEST(win32_arena, a_privilege_without_physical_pages_reports_and_falls_back_to_the_aligned_block) {
    if (os().large_page_minimum() != 0x200000u)
        GTEST_SKIP() << "the figures below are those of 2 MiB large pages";
    std::uint32_t page = 0, granularity = 0;
    os().get_system_info(&page, &granularity);
    if (page != 4096) GTEST_SKIP() << "the figures below are those of 4 KiB pages";
    if (physical_pages_available()) GTEST_SKIP() << "this system hands out physical pages";

    // The privilege as if the account held it; every other call is the
    // system's own.
    test::scoped_api api;
    api->adjust_token_privilege = [](sys::handle, std::uint64_t) {
        sys::api().set_last_error(0);
        return true;
    };
    test::console_capture console;
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    EXPECT_FALSE(m.awe);
    EXPECT_TRUE(m.locked);
    ASSERT_NE(m.work_area, nullptr);
    EXPECT_EQ(m.total_size, 12u * 1024 * 1024);
    EXPECT_EQ(m.pages_requested, 3072u);
    EXPECT_EQ(m.aPFNs, nullptr);

    // 3,072 page frame numbers of the pointer's size.
    std::string pfn_kb = sizeof(std::uintptr_t) == 8 ? "      24" : "      12";
    std::string received = std::to_string(m.pages);
    std::string received_mb = std::to_string((m.pages * 4096ull) >> 20);
    std::string err = console.err();
    EXPECT_EQ(err.rfind(":: AWE ", 0), 0u) << err;
    std::size_t report =
        err.find("\nMemory to request for PFN array\t" + pfn_kb + " KB\taPFNs [0x");
    ASSERT_NE(report, std::string::npos) << err;
    std::string expected_tail =
        "Requested number of pages\t    3072\tRequested    12 MB\n"
        "Received  number of pages\t" +
        std::string(8 - received.size(), ' ') + received + "\tReceived  " +
        std::string(5 - received_mb.size(), ' ') + received_mb +
        " MB\n"
        "AllocateUserPhysicalPages\t[FAILED]\tpage size  4096 bytes\n"
        "MapUserPhysicalPages\t\t[FAILED]\n"
        "!! Failed to allocate physical RAM, the feature will be disabled!\n"
        "   ^ERROR: ";
    EXPECT_NE(err.find(expected_tail, report), std::string::npos) << err;
    // Nothing after the error line: the aligned block came without a word.
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(err.find("_aligned_malloc"), std::string::npos);
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(m.release(), 0);
}

} // namespace
