// New output files and the lock of their directory on Windows: a new file
// has a fresh name beside its target, is deleted when closed unless it was
// put in place, and replaces its target by one rename.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/backend.h"
#include "platform/win32/win.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

const sys::api_table& os() {
    return sys::native_api();
}

std::u16string u(const fs::path& p) {
    return p.u16string();
}

std::size_t entries_in(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

void put(sys::handle h, const std::string& text) {
    std::uint32_t done = 0;
    ASSERT_TRUE(os().write_file(h, text.data(), static_cast<std::uint32_t>(text.size()), &done));
}

TEST(win32_new_output, replaces_its_target_by_one_rename) {
    test::temp_dir dir;
    test::write_file(dir / "t.cpp", "old");
    std::u16string target = u(dir / "t.cpp");
    sys::handle h = os().create_new_output(target.c_str());
    ASSERT_NE(h, sys::invalid_handle);
    put(h, "new text");
    EXPECT_EQ(test::read_file(dir / "t.cpp"), "old");
    ASSERT_TRUE(os().name_new_output(h, target.c_str()));
    ASSERT_TRUE(os().replace_with_new_output(h, target.c_str()));
    ASSERT_TRUE(os().close_handle(h));
    EXPECT_EQ(test::read_file(dir / "t.cpp"), "new text");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(win32_new_output, never_takes_over_a_file_and_is_gone_when_closed_before_its_place) {
    test::temp_dir dir;
    std::u16string target = u(dir / "t.cpp");
    for (bool named : {false, true}) {
        sys::handle h = os().create_new_output(target.c_str());
        ASSERT_NE(h, sys::invalid_handle);
        put(h, "text");
        // It has its own fresh name; the target is not there yet.
        EXPECT_FALSE(fs::exists(dir / "t.cpp"));
        if (named) {
            ASSERT_TRUE(os().name_new_output(h, target.c_str()));
        }
        ASSERT_TRUE(os().close_handle(h));
        EXPECT_EQ(entries_in(dir.path()), 0u) << named;
    }
}

TEST(win32_output_lock, makes_a_second_holder_wait_and_leaves_no_file) {
    test::temp_dir dir;
    std::u16string target = u(dir / "t.cpp");
    sys::handle first = os().lock_output_directory(target.c_str());
    ASSERT_NE(first, sys::invalid_handle);
    std::atomic<bool> held{false};
    // Another thread stands for another run: the lock belongs to a thread.
    std::thread second([&] {
        sys::handle lock = os().lock_output_directory(target.c_str());
        held = lock != sys::invalid_handle;
        os().unlock_output_directory(lock);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(held) << "the lock was had while another held it";
    EXPECT_TRUE(os().unlock_output_directory(first));
    second.join();
    EXPECT_TRUE(held);
    EXPECT_EQ(entries_in(dir.path()), 0u);
}

} // namespace
