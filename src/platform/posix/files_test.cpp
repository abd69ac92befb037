// The POSIX file calls: the status a read-only open takes for the size, time
// and identity queries after it, and what such an open refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys.h"
#include "support/harness.h"

namespace {

// Tests the native POSIX file calls reached through sys::native_api: read-only opens of regular
// files, a directory and a fifo, plus creations for writing. Each test builds its files in a fresh
// temp_dir, opens them with create_file, and checks size, identity, time or read results against
// the bytes written or against stat. Several tests close one handle before opening the next, so
// the freed descriptor is likely reused, and check that the later queries describe the new file,
// not the old one. Paths reach the API as UTF-16 through u.
std::u16string u(const std::filesystem::path& p) {
    return test::utf16(p.string());
}

// Opens an existing path with read access only and no creation; a missing path gives
// invalid_handle rather than a new file.
sys::handle open_for_reading(const std::filesystem::path& p) {
    return sys::native_api().create_file(u(p).c_str(), sys::generic_read, sys::open_existing, 0);
}

TEST(posix_files, a_read_only_handle_reports_its_own_file_after_another_closed) {
    test::temp_dir dir;
    test::write_file(dir / "five", "12345");
    test::write_file(dir / "nine", "123456789");
    const sys::api_table& os = sys::native_api();

    sys::handle a = open_for_reading(dir / "five");
    ASSERT_NE(a, sys::invalid_handle);
    // Starts at -1 so that a size query which reports success but writes nothing fails the
    // expectation.
    std::int64_t size = -1;
    sys::file_identity id_a{}, id_b{};
    ASSERT_TRUE(os.get_file_size(a, &size));
    EXPECT_EQ(size, 5);
    ASSERT_TRUE(os.get_file_identity(a, &id_a));
    ASSERT_TRUE(os.close_handle(a));

    // The descriptor is free again and is most likely the one given next.
    sys::handle b = open_for_reading(dir / "nine");
    ASSERT_NE(b, sys::invalid_handle);
    ASSERT_TRUE(os.get_file_size(b, &size));
    EXPECT_EQ(size, 9);
    ASSERT_TRUE(os.get_file_identity(b, &id_b));
    // The two identities must differ even when both handles carry the same descriptor number.
    EXPECT_NE(id_a, id_b);
    struct stat st;
    ASSERT_EQ(::stat((dir / "nine").c_str(), &st), 0);
    // Identity is checked against an independent stat of the path, not only against the other
    // handle.
    EXPECT_EQ(id_b.inode, static_cast<std::uint64_t>(st.st_ino));
    std::uint64_t t = 0;
    ASSERT_TRUE(os.get_file_time(b, &t));
    // Expected value is the modification time in 100-nanosecond ticks plus a fixed offset; for
    // example tv_sec 1 and tv_nsec 500 give the offset plus 10,000,005.
    EXPECT_EQ(t, 116'444'736'000'000'000ull +
                     static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10'000'000 +
                     static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100);
    ASSERT_TRUE(os.close_handle(b));
}

// The read-only handle is closed first, so the write-mode create that follows may get the same
// descriptor and must still report its own file.
TEST(posix_files, a_descriptor_given_again_for_writing_reports_the_new_file) {
    test::temp_dir dir;
    test::write_file(dir / "five", "12345");
    const sys::api_table& os = sys::native_api();
    sys::handle a = open_for_reading(dir / "five");
    ASSERT_NE(a, sys::invalid_handle);
    std::int64_t size = -1;
    ASSERT_TRUE(os.get_file_size(a, &size));
    ASSERT_TRUE(os.close_handle(a));
    sys::handle w =
        os.create_file(u(dir / "new").c_str(), sys::generic_write, sys::create_always, 0);
    ASSERT_NE(w, sys::invalid_handle);
    std::uint32_t done = 0;
    ASSERT_TRUE(os.write_file(w, "ab", 2, &done));
    // A size of 2 can only come from the new file; the closed one held 5 bytes.
    ASSERT_TRUE(os.get_file_size(w, &size));
    EXPECT_EQ(size, 2);
    os.close_handle(w);
}

TEST(posix_files, two_read_only_handles_open_at_once_each_report_their_file) {
    test::temp_dir dir;
    test::write_file(dir / "five", "12345");
    test::write_file(dir / "nine", "123456789");
    const sys::api_table& os = sys::native_api();
    sys::handle a = open_for_reading(dir / "five");
    sys::handle b = open_for_reading(dir / "nine");
    ASSERT_NE(a, sys::invalid_handle);
    ASSERT_NE(b, sys::invalid_handle);
    std::int64_t size_a = -1, size_b = -1;
    ASSERT_TRUE(os.get_file_size(a, &size_a));
    ASSERT_TRUE(os.get_file_size(b, &size_b));
    EXPECT_EQ(size_a, 5);
    EXPECT_EQ(size_b, 9);
    os.close_handle(a);
    os.close_handle(b);
}

TEST(posix_files, a_handle_that_writes_sees_its_file_grow) {
    test::temp_dir dir;
    const sys::api_table& os = sys::native_api();
    // Read and write access with create_always, so the file starts empty.
    sys::handle h = os.create_file(u(dir / "grows").c_str(), sys::generic_read | sys::generic_write,
                                   sys::create_always, 0);
    ASSERT_NE(h, sys::invalid_handle);
    std::uint32_t done = 0;
    std::int64_t size = -1;
    ASSERT_TRUE(os.write_file(h, "abc", 3, &done));
    ASSERT_TRUE(os.get_file_size(h, &size));
    EXPECT_EQ(size, 3);
    ASSERT_TRUE(os.write_file(h, "de", 2, &done));
    // Size is 5 after the second write, so each query sees every write made so far through the
    // same handle.
    ASSERT_TRUE(os.get_file_size(h, &size));
    EXPECT_EQ(size, 5);
    os.close_handle(h);
}

TEST(posix_files, a_fifo_is_refused_and_leaves_no_status_behind) {
    test::temp_dir dir;
    auto fifo = dir / "fifo";
    // A fifo with no writer; a blocking read-only open of it would wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::write_file(dir / "nine", "123456789");
    const sys::api_table& os = sys::native_api();
    // Refused at once, without waiting for a writer.
    EXPECT_EQ(open_for_reading(fifo), sys::invalid_handle);
    // The refusal sets error_not_supported as the last error.
    EXPECT_EQ(os.get_last_error(), static_cast<std::uint32_t>(sys::error_not_supported));
    // The descriptor it had is given to the next file, which reports itself.
    sys::handle h = open_for_reading(dir / "nine");
    ASSERT_NE(h, sys::invalid_handle);
    std::int64_t size = -1;
    ASSERT_TRUE(os.get_file_size(h, &size));
    EXPECT_EQ(size, 9);
    os.close_handle(h);
}

TEST(posix_files, a_directory_opened_for_reading_reports_its_identity) {
    test::temp_dir dir;
    std::filesystem::create_directory(dir / "sub");
    const sys::api_table& os = sys::native_api();
    sys::handle h = open_for_reading(dir / "sub");
    ASSERT_NE(h, sys::invalid_handle);
    // The handle is used directly as a descriptor; its status flags must not keep O_NONBLOCK after
    // the open.
    int flags = ::fcntl(static_cast<int>(h), F_GETFL);
    ASSERT_GE(flags, 0);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    sys::file_identity id{};
    ASSERT_TRUE(os.get_file_identity(h, &id));
    struct stat st;
    ASSERT_EQ(::stat((dir / "sub").c_str(), &st), 0);
    EXPECT_EQ(id.inode, static_cast<std::uint64_t>(st.st_ino));
    os.close_handle(h);
}

TEST(posix_files, a_regular_file_opened_for_reading_reads_whole) {
    test::temp_dir dir;
    std::string bytes(100000, 'x');
    test::write_file(dir / "big", bytes);
    sys::handle h = open_for_reading(dir / "big");
    ASSERT_NE(h, sys::invalid_handle);
    // The buffer is twice the file size, so one read must return all 100000 bytes and stop at end
    // of file.
    std::string buf(200000, '\0');
    std::uint32_t done = 0;
    ASSERT_TRUE(sys::native_api().read_file(h, buf.data(), 200000, &done));
    EXPECT_EQ(done, 100000u);
    sys::native_api().close_handle(h);
}

} // namespace
