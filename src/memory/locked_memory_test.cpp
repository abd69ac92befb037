// The arena's two paths and every row of its failure table, driven through
// a replaced system layer; plus the real aligned path and, where the
// machine allows it, the real physical path.
//
// Longer than 300 lines: a case for every row of the arena's failure table.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "memory/locked_memory.h"
#include "support/harness.h"

namespace {

// What the fake system does and what it saw.
struct fake_state {
    // This group sets what each fake call does; the defaults mean no large pages and every call
    // succeeding.
    std::size_t large_page = 0;
    bool privilege_held = false;
    bool lookup_ok = true;
    bool pfn_array_ok = true;
    bool allocate_ok = true;
    std::uintptr_t pages_granted = ~std::uintptr_t(0); // all that is asked
    bool reserve_ok = true;
    bool map_ok = true;
    bool aligned_ok = true;
    bool lock_ok = true;
    std::uint32_t error = 0;

    // This group records what the fake saw: call counts, the last working-set bound and the blocks
    // handed out.
    std::size_t working_set = 0;
    int heap_allocs = 0, heap_frees = 0, physical_frees = 0, releases = 0, unmaps = 0;
    int aligned_frees = 0, unlocks = 0, calls_after_release = 0;
    void* reserved = nullptr;
    void* aligned = nullptr;
    // Set by aligned_free from the block's first byte, so it shows whether release cleared the
    // block.
    bool zero_at_release = false;
} fake;

std::uint32_t last_error = 0;
// Returned as the reserved range. 25,165,824 bytes hold six 4 MiB granules, so release's zeroing
// writes into real memory.
alignas(4096) unsigned char range_memory[25165824];

// Counts the fake calls that release could make, so a test can show that a second release makes
// none.
void track() {
    ++fake.calls_after_release;
}

// Replaces, on a copy of the given table, every call the arena reaches. Each reads its behaviour
// from fake and writes the shared last_error. The page size is fixed at 4,096 so page counts are
// predictable.
sys::api_table fake_table(sys::api_table t) {
    t.get_last_error = [] { return last_error; };
    t.set_last_error = [](std::uint32_t c) { last_error = c; };
    t.large_page_minimum = [] { return fake.large_page; };
    t.get_system_info = [](std::uint32_t* page, std::uint32_t* gran) {
        *page = 4096;
        *gran = 65536;
    };
    t.get_current_process = []() -> sys::handle { return 42; };
    t.open_process_token = [](sys::handle) -> sys::handle { return 7; };
    t.lookup_lock_privilege = [](std::uint64_t* luid) {
        *luid = 5;
        if (!fake.lookup_ok) last_error = 1313;
        return fake.lookup_ok;
    };
    t.adjust_token_privilege = [](sys::handle, std::uint64_t) {
        // Always succeeds; a missing privilege shows only as the not-all-assigned error, the case
        // allocate checks after the call.
        last_error = fake.privilege_held ? 0u : std::uint32_t{sys::error_not_all_assigned};
        return true;
    };
    t.heap_alloc = [](std::size_t n) -> void* {
        track();
        if (!fake.pfn_array_ok) {
            last_error = sys::error_not_enough_memory;
            return nullptr;
        }
        ++fake.heap_allocs;
        return std::malloc(n);
    };
    t.heap_free = [](void* p) {
        track();
        ++fake.heap_frees;
        std::free(p);
        return true;
    };
    t.allocate_user_physical_pages = [](sys::handle, std::uintptr_t* pages, std::uintptr_t* pfns) {
        if (!fake.allocate_ok) {
            // A failed allocation also reports zero pages, which the report prints as received.
            last_error = sys::error_no_system_resources;
            *pages = 0;
            return false;
        }
        // Caps the grant at pages_granted and fills one frame number per granted page.
        if (fake.pages_granted < *pages) *pages = fake.pages_granted;
        for (std::uintptr_t i = 0; i < *pages; ++i)
            pfns[i] = i;
        return true;
    };
    t.reserve_physical_range = [](std::size_t) -> void* {
        if (!fake.reserve_ok) {
            last_error = sys::error_not_enough_memory;
            return nullptr;
        }
        fake.reserved = range_memory;
        return range_memory;
    };
    t.map_user_physical_pages = [](void*, std::uintptr_t, const std::uintptr_t* pfns) {
        track();
        // A null array is the unmap that each teardown performs; it always succeeds and is
        // counted.
        if (!pfns) {
            ++fake.unmaps;
            return true;
        }
        if (!fake.map_ok) last_error = sys::error_invalid_parameter;
        return fake.map_ok;
    };
    t.free_user_physical_pages = [](sys::handle, std::uintptr_t*, const std::uintptr_t*) {
        track();
        ++fake.physical_frees;
        return true;
    };
    t.release_range = [](void*) {
        track();
        ++fake.releases;
        return true;
    };
    t.set_working_set_size = [](sys::handle, std::size_t n) {
        fake.working_set = n;
        return true;
    };
    t.aligned_alloc = [](std::size_t n, std::size_t align) -> void* {
        track();
        if (!fake.aligned_ok) {
            last_error = sys::error_not_enough_memory;
            return nullptr;
        }
        void* p = std::aligned_alloc(align, n);
        std::memset(p, 0xAB, n); // so that zero-filling shows
        fake.aligned = p;
        return p;
    };
    t.aligned_free = [](void* p) {
        track();
        ++fake.aligned_frees;
        fake.zero_at_release = static_cast<unsigned char*>(p)[0] == 0;
        std::free(p);
    };
    t.lock_memory = [](void*, std::size_t) {
        if (!fake.lock_ok) last_error = sys::error_no_system_resources;
        return fake.lock_ok;
    };
    t.unlock_memory = [](void*, std::size_t) {
        track();
        ++fake.unlocks;
        return true;
    };
    return t;
}

class arena : public testing::Test {
  protected:
    // Each test starts from the defaults with no error pending, and the arena's calls reach the
    // fake through the replaced table.
    void SetUp() override {
        fake = fake_state{};
        last_error = 0;
        *api = fake_table(sys::api());
    }
    test::scoped_api api;
    test::console_capture console;
};

// Defaults mean no large pages. Six 2 MiB granules make 12,582,912 bytes, the working set adds
// eight more for 29,360,128, and the block is aligned to 2,097,152.
TEST_F(arena, without_large_pages_takes_the_aligned_path_quietly) {
    locked_memory m;
    EXPECT_FALSE(m.awe);
    EXPECT_EQ(m.block_size, 0x200000u);
    ASSERT_EQ(m.allocate(), 0);
    EXPECT_EQ(m.total_size, 12582912u);
    EXPECT_EQ(fake.working_set, 29360128u);
    EXPECT_EQ(m.work_area, fake.aligned);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.work_area) % m.block_size, 0u);
    EXPECT_TRUE(m.locked);
    EXPECT_FALSE(m.awe);
    // A locked block is handed over cleared.
    EXPECT_EQ(static_cast<unsigned char*>(m.work_area)[0], 0);
    EXPECT_EQ(static_cast<unsigned char*>(m.work_area)[m.total_size - 1], 0);
    EXPECT_EQ(console.out() + console.err(), "");
}

// With a 4 MiB minimum, awe is set at construction. The fake's adjustment leaves not-all-assigned,
// so allocate clears it. Totals: 6 × 4,194,304 = 25,165,824, and adding 8 × 4,194,304 gives
// 58,720,256.
TEST_F(arena, large_pages_without_the_privilege_take_the_aligned_path_quietly) {
    fake.large_page = 4 << 20;
    locked_memory m;
    EXPECT_TRUE(m.awe); // the system has large pages
    ASSERT_EQ(m.allocate(), 0);
    EXPECT_EQ(m.block_size, 4u << 20);
    EXPECT_EQ(m.total_size, 25165824u);
    EXPECT_EQ(fake.working_set, 58720256u);
    EXPECT_FALSE(m.awe);
    EXPECT_EQ(m.work_area, fake.aligned);
    EXPECT_EQ(console.out() + console.err(), "");
}

// A failed lookup makes enable_lock_privilege return -1, which clears awe before any physical
// call, with nothing printed.
TEST_F(arena, a_privilege_that_cannot_be_looked_up_means_the_aligned_path) {
    fake.large_page = 2 << 20;
    fake.lookup_ok = false;
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    EXPECT_FALSE(m.awe);
    EXPECT_EQ(m.work_area, fake.aligned);
    EXPECT_EQ(console.err(), "");
}

// Token 0 makes the adjustment fail with invalid-handle, and that nonzero result clears awe.
TEST_F(arena, a_token_that_did_not_open_means_the_aligned_path) {
    fake.large_page = 2 << 20;
    fake.privilege_held = true;
    api->open_process_token = [](sys::handle) -> sys::handle { return 0; };
    api->adjust_token_privilege = [](sys::handle token, std::uint64_t) {
        if (token == 0) {
            last_error = sys::error_invalid_handle;
            return false;
        }
        last_error = 0;
        return true;
    };
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    EXPECT_FALSE(m.awe);
    EXPECT_EQ(m.work_area, fake.aligned);
    EXPECT_EQ(console.out() + console.err(), "");
}

// allocate ignores the result of raising the bounds, so the block is still obtained and locked.
TEST_F(arena, working_set_bounds_that_cannot_be_raised_change_nothing) {
    api->set_working_set_size = [](sys::handle, std::size_t) {
        last_error = sys::error_privilege_not_held;
        return false;
    };
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    EXPECT_EQ(m.work_area, fake.aligned);
    EXPECT_TRUE(m.locked);
    EXPECT_EQ(console.out() + console.err(), "");
}

// 12,582,912 / 4,096 gives 3,072 pages requested and granted. The physical path never sets locked.
TEST_F(arena, the_physical_path_maps_pages_into_the_reserved_range) {
    fake.large_page = 2 << 20;
    fake.privilege_held = true;
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    EXPECT_TRUE(m.awe);
    EXPECT_FALSE(m.locked);
    EXPECT_EQ(m.work_area, range_memory);
    EXPECT_EQ(m.pages_requested, 3072u);
    EXPECT_EQ(m.pages, 3072u);
    EXPECT_EQ(console.out() + console.err(), "");

    // Released: cleared, unmapped, range released, pages and array freed.
    std::memset(m.work_area, 0x5A, m.total_size);
    // Filling the block with 0x5A first shows that release zeroes the whole mapped range, end
    // bytes included, and calls each teardown step once.
    ASSERT_EQ(m.release(), 0);
    EXPECT_EQ(range_memory[0], 0);
    EXPECT_EQ(range_memory[m.total_size - 1], 0);
    EXPECT_EQ(fake.unmaps, 1);
    EXPECT_EQ(fake.releases, 1);
    EXPECT_EQ(fake.physical_frees, 1);
    EXPECT_EQ(fake.heap_frees, 1);
    EXPECT_EQ(m.aPFNs, nullptr);
    EXPECT_EQ(m.work_area, nullptr);
}

// One row of the physical failure table. It holds the setup that breaks one call, and whether the
// error output starts with the AWE line. It also holds the report from its Requested line on, and
// the expected page frees and range releases.
struct physical_failure {
    const char* name;
    void (*setup)();
    bool awe_line;
    std::string report_tail; // from the "Requested" line on
    int physical_frees, releases;
};

class physical_failures : public arena, public testing::WithParamInterface<physical_failure> {};

// Every row must still end with a block on the aligned path, no array held and nothing on standard
// output. It also needs the failure message on the error stream and heap frees matching heap
// allocations.
TEST_P(physical_failures, give_everything_back_report_and_fall_back) {
    fake.large_page = 2 << 20;
    fake.privilege_held = true;
    GetParam().setup();
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    EXPECT_FALSE(m.awe);
    EXPECT_EQ(m.work_area, fake.aligned);
    EXPECT_EQ(m.aPFNs, nullptr);
    EXPECT_EQ(console.out(), "");
    std::string err = console.err();
    std::string awe_line = ":: AWE ";
    EXPECT_EQ(err.rfind(awe_line, 0) == 0, GetParam().awe_line) << err;
    std::size_t at = err.find("Requested number of pages");
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.substr(at, GetParam().report_tail.size()), GetParam().report_tail) << err;
    EXPECT_NE(err.find("!! Failed to allocate physical RAM, the feature will be disabled!\n"
                       "   ^ERROR: "),
              std::string::npos)
        << err;
    EXPECT_EQ(fake.physical_frees, GetParam().physical_frees);
    EXPECT_EQ(fake.releases, GetParam().releases);
    EXPECT_EQ(fake.heap_frees, fake.heap_allocs);
}

// Fewer pages: 1,000 × 4,096 >> 20 = 3 MB, and both calls succeed, so there is no AWE line. No
// range: mapping is never tried and prints FAILED, with nothing to release. No pages: the
// zero-page map still succeeds and the range is released. No array: neither call is made, both
// print FAILED, and nothing is freed.
INSTANTIATE_TEST_SUITE_P(
    arena, physical_failures,
    testing::Values(physical_failure{"fewer_pages_than_requested",
                                     [] { fake.pages_granted = 1000; }, false,
                                     "Requested number of pages\t    3072\tRequested    12 MB\n"
                                     "Received  number of pages\t    1000\tReceived      3 MB\n"
                                     "AllocateUserPhysicalPages\t    [OK]\tpage size  4096 bytes\n"
                                     "MapUserPhysicalPages\t\t    [OK]\n",
                                     1, 1},
                    physical_failure{"no_range_reserved", [] { fake.reserve_ok = false; }, true,
                                     "Requested number of pages\t    3072\tRequested    12 MB\n"
                                     "Received  number of pages\t    3072\tReceived     12 MB\n"
                                     "AllocateUserPhysicalPages\t    [OK]\tpage size  4096 bytes\n"
                                     "MapUserPhysicalPages\t\t[FAILED]\n",
                                     1, 0},
                    physical_failure{"no_pages", [] { fake.allocate_ok = false; }, true,
                                     "Requested number of pages\t    3072\tRequested    12 MB\n"
                                     "Received  number of pages\t       0\tReceived      0 MB\n"
                                     "AllocateUserPhysicalPages\t[FAILED]\tpage size  4096 bytes\n"
                                     "MapUserPhysicalPages\t\t    [OK]\n",
                                     1, 1},
                    physical_failure{"mapping_failed", [] { fake.map_ok = false; }, true,
                                     "Requested number of pages\t    3072\tRequested    12 MB\n"
                                     "Received  number of pages\t    3072\tReceived     12 MB\n"
                                     "AllocateUserPhysicalPages\t    [OK]\tpage size  4096 bytes\n"
                                     "MapUserPhysicalPages\t\t[FAILED]\n",
                                     1, 1},
                    physical_failure{"no_pfn_array", [] { fake.pfn_array_ok = false; }, true,
                                     "Requested number of pages\t    3072\tRequested    12 MB\n"
                                     "Received  number of pages\t    3072\tReceived     12 MB\n"
                                     "AllocateUserPhysicalPages\t[FAILED]\tpage size  4096 bytes\n"
                                     "MapUserPhysicalPages\t\t[FAILED]\n",
                                     0, 0}),
    [](const testing::TestParamInfo<physical_failure>& i) { return i.param.name; });

// With no range, the AWE line shows 12 MB at a zero address and a blank line follows. The array
// size is 3,072 entries × pointer size / 1,024, which is 24 KB on 64-bit, right-aligned in eight
// columns.
TEST_F(arena, the_failure_report_shows_the_pfn_array_and_the_awe_line) {
    fake.large_page = 2 << 20;
    fake.privilege_held = true;
    fake.reserve_ok = false;
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    std::string err = console.err();
    // 3,072 page frame numbers of pointer size.
    const unsigned kb = 3072 * sizeof(std::uintptr_t) / 1024;
    EXPECT_EQ(err.substr(0, err.find("aPFNs [")),
              ":: AWE        12 MB physical RAM at: 0x00000000\n\n"
              "Memory to request for PFN array\t" +
                  std::string(8 - std::to_string(kb).size(), ' ') + std::to_string(kb) + " KB\t")
        << err;
}

// With no array, the report prints its address as zero, and the error line carries the code the
// failed array allocation left.
TEST_F(arena, no_pfn_array_prints_a_zero_array_address) {
    fake.large_page = 2 << 20;
    fake.privilege_held = true;
    fake.pfn_array_ok = false;
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    std::string err = console.err();
    EXPECT_EQ(err.rfind(":: AWE        12 MB physical RAM at: 0x00000000\n", 0), 0u) << err;
    EXPECT_NE(err.find("\taPFNs [0x00000000]\n"), std::string::npos) << err;
    EXPECT_NE(err.find("   ^ERROR: 8, "), std::string::npos) << err;
}

// The fake fills blocks with 0xAB. A failed lock leaves that content in place, and release neither
// unlocks nor clears it.
TEST_F(arena, a_failed_lock_leaves_the_block_unlocked_and_uncleared) {
    fake.lock_ok = false;
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    EXPECT_FALSE(m.locked);
    EXPECT_EQ(static_cast<unsigned char*>(m.work_area)[0], 0xAB);
    EXPECT_EQ(console.out() + console.err(), "");
    ASSERT_EQ(m.release(), 0);
    EXPECT_EQ(fake.unlocks, 0);
    EXPECT_EQ(fake.aligned_frees, 1);
    EXPECT_FALSE(fake.zero_at_release);
}

// A byte written into a locked block must be zero again by the time aligned_free sees it.
TEST_F(arena, a_locked_block_is_cleared_and_unlocked_on_release) {
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    static_cast<unsigned char*>(m.work_area)[0] = 0x77;
    ASSERT_EQ(m.release(), 0);
    EXPECT_EQ(fake.unlocks, 1);
    EXPECT_TRUE(fake.zero_at_release);
}

// Resetting the counter isolates the second release, which must touch no tracked call.
TEST_F(arena, a_second_release_returns_minus_one_and_calls_nothing) {
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    ASSERT_EQ(m.release(), 0);
    fake.calls_after_release = 0;
    EXPECT_EQ(m.release(), -1);
    EXPECT_EQ(fake.calls_after_release, 0);
}

// With no block, allocate prints the system's message for the code. The whole tool, run in-process
// under the same fake, then ends with -1 and leaves no output file.
TEST_F(arena, no_aligned_block_means_no_work_area_and_the_run_ends_with_minus_one) {
    fake.aligned_ok = false;
    {
        locked_memory m;
        EXPECT_EQ(m.allocate(), -1);
        EXPECT_EQ(m.work_area, nullptr);
        EXPECT_EQ(console.err(), "!! _aligned_malloc() failed to allocate RAM!\n   ^ERROR: 8, " +
                                     std::string("Cannot allocate memory\n"));
    }
    console.clear();
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process({"out.cpp", "x"});
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.out, "cannot allocate memory\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp"));
}

// Runs against the real layer with large pages reported absent. Locking can fail here, so clearing
// is checked only when the lock held, and the whole block must be writable.
TEST(arena_on_this_system, the_aligned_path_gives_an_aligned_usable_block) {
    test::scoped_api api;
    api->large_page_minimum = [] { return std::size_t(0); };
    locked_memory m;
    ASSERT_EQ(m.allocate(), 0);
    EXPECT_FALSE(m.awe);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.work_area) % m.block_size, 0u);
    if (m.locked) {
        // A locked block is handed over cleared.
        EXPECT_EQ(static_cast<unsigned char*>(m.work_area)[m.total_size - 1], 0);
    }
    std::memset(m.work_area, 1, m.total_size);
    EXPECT_EQ(m.release(), 0);
}

// Reserves huge pages for the test and puts the old count back: at the
// end of the scope, or, when the test process dies first, from a child
// process that waits for the end of its parent (the pipe between them
// closes either way). The count changes only once the child is ready.
class huge_pages {
  public:
    // Without a readable current count nothing changes and ok stays false. Both pipes are
    // close-on-exec, so nothing the test executes keeps an end open.
    explicit huge_pages(long count) {
        std::ifstream in(setting);
        if (!(in >> old_)) return;
        int parent_end[2], ready[2];
        if (::pipe2(parent_end, O_CLOEXEC) != 0) return;
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            ::close(parent_end[0]);
            ::close(parent_end[1]);
            return;
        }
        // The child's read on the first pipe returns only once every write end is closed, at the
        // destructor or when the test process dies. The child then writes the old count back.
        guard_ = ::fork();
        if (guard_ == 0) {
            // A session of its own, so that a kill of the test's process
            // group (a timeout, an interrupted terminal) spares it.
            ::setsid();
            ::close(parent_end[1]);
            ::close(ready[0]);
            // The ready byte tells the parent that the child is in place before the count changes.
            if (::write(ready[1], "r", 1) != 1) ::_exit(1);
            ::close(ready[1]);
            char c;
            ssize_t n;
            do
                n = ::read(parent_end[0], &c, 1);
            while (n < 0 && errno == EINTR);
            std::ofstream(setting) << old_;
            ::_exit(0);
        }
        ::close(parent_end[0]);
        ::close(ready[1]);
        watched_ = parent_end[1];
        char c = 0;
        // The parent closed its write end of the ready pipe first, so a child that dies before
        // writing makes this read return zero and the count stays untouched.
        bool guarded = guard_ > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        if (!guarded) return;
        std::ofstream out(setting);
        if (!(out << count)) return;
        out.close();
        std::ifstream check(setting);
        long now = 0;
        check >> now;
        // ok holds only when the count read back reaches the request; the system may reserve
        // fewer.
        ok_ = now >= count;
    }
    // Closing the watched end wakes the child, and waiting for it puts the old count back before
    // the test ends.
    ~huge_pages() {
        ::close(watched_);
        if (guard_ > 0) ::waitpid(guard_, nullptr, 0);
    }
    bool ok() const { return ok_; }

  private:
    static constexpr const char* setting = "/proc/sys/vm/nr_hugepages";
    long old_ = -1;
    bool ok_ = false;
    pid_t guard_ = -1;
    int watched_ = -1;
};

// The number of huge pages is the whole machine's: while it is raised,
// every other process that asks for large pages gets them, tests of the
// same suite run in parallel among them. So the test runs only when asked
// for (VORLEN_TEST_HUGE_PAGES=1, as CI does, running the suite alone).
TEST(arena_on_this_system, the_physical_path_takes_reserved_huge_pages) {
    // Skips unless the variable is exactly "1", the process is root and the reservation took. Then
    // the arena must choose the physical path, print nothing and hand over a fully writable block.
    const char* asked = std::getenv("VORLEN_TEST_HUGE_PAGES");
    if (!asked || std::strcmp(asked, "1") != 0)
        GTEST_SKIP() << "changes the machine's huge page count: set VORLEN_TEST_HUGE_PAGES=1";
    if (::geteuid() != 0) GTEST_SKIP() << "reserving huge pages needs root";
    huge_pages reserve(8);
    if (!reserve.ok()) GTEST_SKIP() << "the system did not reserve 8 huge pages";
    test::console_capture console;
    locked_memory m;
    ASSERT_TRUE(m.awe) << "huge pages are reserved, so the system reports large pages";
    ASSERT_EQ(m.allocate(), 0);
    EXPECT_TRUE(m.awe) << console.err();
    EXPECT_EQ(console.err(), "");
    ASSERT_NE(m.work_area, nullptr);
    std::memset(m.work_area, 0x11, m.total_size);
    EXPECT_EQ(static_cast<unsigned char*>(m.work_area)[m.total_size - 1], 0x11);
    EXPECT_EQ(m.release(), 0);
}

} // namespace
