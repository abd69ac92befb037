// New output files against the real system: a new file has no name until
// it is put in place, vanishes with its process whatever ends it, and
// never takes over an existing file.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/backend.h"
#include "support/harness.h"
#include "support/tmpfs.h"

namespace {

namespace fs = std::filesystem;

const sys::api_table& os() {
    return sys::native_api();
}

std::u16string u(const fs::path& p) {
    return test::utf16(p.string());
}

void put(sys::handle h, const std::string& text) {
    std::uint32_t done = 0;
    ASSERT_TRUE(os().write_file(h, text.data(), static_cast<std::uint32_t>(text.size()), &done));
}

// Both ways of making new files: nameless where the file system can, and
// under a fresh name where it cannot.
class posix_new_output : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override { posix::nameless_outputs = GetParam(); }
    void TearDown() override { posix::nameless_outputs = true; }
    test::temp_dir dir;
};

TEST_P(posix_new_output, is_put_in_place_by_one_rename_and_keeps_the_targets_permissions) {
    test::write_file(dir / "t.cpp", "old");
    ::chmod((dir / "t.cpp").c_str(), 0640);
    std::u16string target = u(dir / "t.cpp");
    sys::handle h = os().create_new_output(target.c_str());
    ASSERT_NE(h, sys::invalid_handle);
    put(h, "new text");
    // Nameless, or one fresh name beside the target; the target as it was.
    std::vector<std::string> names = test::names_in(dir.path());
    EXPECT_EQ(names.size(), GetParam() ? 1u : 2u);
    EXPECT_EQ(test::read_file(dir / "t.cpp"), "old");
    ASSERT_TRUE(os().name_new_output(h, target.c_str()));
    names = test::names_in(dir.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "t.cpp");
    EXPECT_EQ(names[1].rfind("t.cpp.", 0), 0u);
    EXPECT_EQ(names[1].substr(names[1].size() - 4), ".tmp");
    ASSERT_TRUE(os().replace_with_new_output(h, target.c_str()));
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"t.cpp"});
    EXPECT_EQ(test::read_file(dir / "t.cpp"), "new text");
    // Put in place, it stays when closed.
    ASSERT_TRUE(os().close_handle(h));
    EXPECT_EQ(test::read_file(dir / "t.cpp"), "new text");
    struct stat st;
    ASSERT_EQ(::stat((dir / "t.cpp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_P(posix_new_output, closed_before_it_is_put_in_place_it_is_gone) {
    std::u16string target = u(dir / "t.cpp");
    for (bool named : {false, true}) {
        sys::handle h = os().create_new_output(target.c_str());
        ASSERT_NE(h, sys::invalid_handle);
        put(h, "text");
        if (named) {
            ASSERT_TRUE(os().name_new_output(h, target.c_str()));
        }
        ASSERT_TRUE(os().close_handle(h));
        EXPECT_TRUE(fs::is_empty(dir.path())) << named;
    }
}

// A process that ends before its new file is in place leaves nothing:
// killed, when the file has no name; by a signal it does not ignore, when
// it has one.
TEST_P(posix_new_output, a_process_that_is_ended_leaves_no_file) {
    std::u16string target = u(dir / "t.cpp");
    for (int signal_number : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
        if (!GetParam() && signal_number == SIGKILL) continue; // a name can be left then
        pid_t pid = ::fork();
        if (pid == 0) {
            sys::handle h = os().create_new_output(target.c_str());
            std::uint32_t done = 0;
            os().write_file(h, "text", 4, &done);
            ::kill(::getpid(), signal_number);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
        EXPECT_TRUE(fs::is_empty(dir.path())) << "signal " << signal_number;
    }
}

INSTANTIATE_TEST_SUITE_P(posix, posix_new_output, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "nameless" : "named";
                         });

// A target that is a symbolic link stays one: the file it leads to, in
// its own directory, is the one replaced.
TEST_P(posix_new_output, replaces_the_file_a_link_leads_to_and_keeps_the_link) {
    test::write_file(dir / "real/t.cpp", "old");
    fs::create_directory(dir / "here");
    fs::create_symlink("../real/t.cpp", dir / "here/t.cpp");
    std::u16string target = u(dir / "here/t.cpp");
    sys::handle h = os().create_new_output(target.c_str());
    ASSERT_NE(h, sys::invalid_handle);
    put(h, "new");
    ASSERT_TRUE(os().name_new_output(h, target.c_str()));
    ASSERT_TRUE(os().replace_with_new_output(h, target.c_str()));
    ASSERT_TRUE(os().close_handle(h));
    EXPECT_TRUE(fs::is_symlink(dir / "here/t.cpp"));
    EXPECT_EQ(test::read_file(dir / "real/t.cpp"), "new");
    EXPECT_EQ(test::names_in(dir / "here"), std::vector<std::string>{"t.cpp"});
    EXPECT_EQ(test::names_in(dir / "real"), std::vector<std::string>{"t.cpp"});
}

TEST(posix_new_output_errors, are_the_directorys) {
    test::temp_dir dir;
    std::u16string missing = u(dir / "no" / "t.cpp");
    EXPECT_EQ(os().create_new_output(missing.c_str()), sys::invalid_handle);
    EXPECT_EQ(os().get_last_error(), static_cast<std::uint32_t>(sys::error_path_not_found));

    test::scoped_tmpfs fs("size=64k,nr_inodes=8");
    if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
    std::u16string on_tmpfs = u(fs / "t.cpp");
    ASSERT_TRUE(fs.set_read_only(true));
    EXPECT_EQ(os().create_new_output(on_tmpfs.c_str()), sys::invalid_handle);
    EXPECT_EQ(os().get_last_error(), static_cast<std::uint32_t>(sys::error_write_protect));
    ASSERT_TRUE(fs.set_read_only(false));
    // Out of inodes: the file system's own reason, in either way of making.
    for (int i = 0; i < 100; ++i)
        if (::mkdir((fs / ("d" + std::to_string(i))).c_str(), 0755) != 0) break;
    for (bool nameless : {true, false}) {
        posix::nameless_outputs = nameless;
        EXPECT_EQ(os().create_new_output(on_tmpfs.c_str()), sys::invalid_handle) << nameless;
        EXPECT_EQ(os().get_last_error(), static_cast<std::uint32_t>(sys::error_disk_full))
            << nameless;
    }
    posix::nameless_outputs = true;
}

} // namespace
