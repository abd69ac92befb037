// Targets in a directory the run cannot write into: read-only, full, out
// of inodes, or not the tool's to write. The run says which file and the
// system's reason, and the pair that was there stays byte for byte. A
// small tmpfs, mounted for each test as root, makes the directories.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/child.h"
#include "support/harness.h"
#include "support/tmpfs.h"

namespace {

namespace fs = std::filesystem;

// Sources in a directory of their own, and a pair written into the tmpfs
// by an earlier good run over them.
struct target_on_tmpfs {
    test::temp_dir sources;
    std::string target, cpp, h;

    void make(const test::scoped_tmpfs& fs) {
        test::write_file(sources / "a.txt", "a");
        target = (fs / "out.cpp").string();
        test::scoped_cwd cwd(sources.path());
        ASSERT_EQ(test::run_in_process({"-q", target, "a.txt"}).exit_code, 0);
        cpp = test::read_file(fs / "out.cpp");
        h = test::read_file(fs / "out.h");
        ASSERT_FALSE(cpp.empty());
    }
    test::run_result run(const std::vector<std::string>& sources_args) {
        test::scoped_cwd cwd(sources.path());
        std::vector<std::string> args{"-q", target};
        args.insert(args.end(), sources_args.begin(), sources_args.end());
        return test::run_in_process(args);
    }
    void expect_kept(const test::scoped_tmpfs& fs) {
        EXPECT_EQ(test::read_file(fs / "out.cpp"), cpp);
        EXPECT_EQ(test::read_file(fs / "out.h"), h);
    }
};

TEST(target_directory, read_only_refuses_the_run_before_it_begins) {
    test::scoped_tmpfs fs("size=256k");
    if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
    target_on_tmpfs t;
    t.make(fs);
    test::write_file(t.sources / "b.txt", "b");
    ASSERT_TRUE(fs.set_read_only(true));
    test::run_result r = t.run({"a.txt", "b.txt"});
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.out, "open(" + t.target + ")\n   ^ERROR: 19, Read-only file system\n" +
                         "cannot open DST.cpp [" + t.target + "]\n\n[FAILED]\n\n");
    t.expect_kept(fs);

    // With no pair there yet: the new file cannot be made, for the same
    // reason (not a "not found" from a retry).
    ASSERT_TRUE(fs.set_read_only(false));
    fs::remove(fs / "out.cpp");
    fs::remove(fs / "out.h");
    ASSERT_TRUE(fs.set_read_only(true));
    r = t.run({"a.txt"});
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.out, "open(" + t.target + ")\n   ^ERROR: 19, Read-only file system\n" +
                         "cannot open DST.cpp [" + t.target + "]\n\n[FAILED]\n\n");
    EXPECT_TRUE(fs::is_empty(fs.path()));
}

TEST(target_directory, full_keeps_the_previous_pair_and_says_which_file_and_why) {
    test::scoped_tmpfs fs("size=256k");
    if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
    target_on_tmpfs t;
    t.make(fs);
    // Nearly full: what is left holds the opening lines, not the values.
    {
        int fd = ::open((fs / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        std::string page(4096, 'f');
        while (::write(fd, page.data(), page.size()) > 0) {
        }
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_EQ(::ftruncate(fd, ::lseek(fd, 0, SEEK_CUR) - 65536), 0);
        ::close(fd);
    }
    test::write_file(t.sources / "big.bin", test::random_bytes(200000, 5));
    test::run_result r = t.run({"a.txt", "big.bin"});
    EXPECT_EQ(r.exit_code, 2);
    const std::string reason =
        "\nwrite(" + t.target + ")\n   ^ERROR: 112, No space left on device\n";
    EXPECT_NE(r.out.find(reason), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" big.bin\nfailed to write data [0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(reason + "previous output kept, nothing replaced [" + t.target +
                         "]\n\n[FAILED]\n\n"),
              std::string::npos)
        << r.out;
    t.expect_kept(fs);
    EXPECT_EQ(test::names_in(fs.path()), (std::vector<std::string>{"filler", "out.cpp", "out.h"}));
}

// Out of inodes once the two new files are made: the first staging file
// cannot be made, and a user's file under its name is neither emptied nor
// kept open in its place.
TEST(target_directory, out_of_inodes_leaves_a_users_file_of_a_staging_name_alone) {
    test::scoped_tmpfs fs("size=1m,nr_inodes=64");
    if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
    target_on_tmpfs t;
    t.make(fs);
    test::write_file(fs / "out.1.tmp", "the user's own file");
    int made = 0;
    for (; made < 1000; ++made)
        if (::mkdir((fs / ("d" + std::to_string(made))).c_str(), 0755) != 0) break;
    ASSERT_EQ(errno, ENOSPC);
    // Room for the new DST.cpp and DST.h, and nothing more.
    ASSERT_EQ(::rmdir((fs / ("d" + std::to_string(made - 1))).c_str()), 0);
    ASSERT_EQ(::rmdir((fs / ("d" + std::to_string(made - 2))).c_str()), 0);
    const std::vector<std::string> before = test::names_in(fs.path());
    test::run_result r = t.run({"a.txt"});
    EXPECT_EQ(r.exit_code, -1);
    const std::string staging = (fs / "out.1.tmp").string();
    EXPECT_EQ(r.out, "open(" + staging + ")\n   ^ERROR: 112, No space left on device\n" +
                         "cannot open DST.1.tmp [" + staging + "]\n\n[FAILED]\n\n");
    EXPECT_EQ(test::read_file(fs / "out.1.tmp"), "the user's own file");
    t.expect_kept(fs);
    EXPECT_EQ(test::names_in(fs.path()), before);
}

// A directory the user may not write into (as root, the run is made as
// another user, since root passes the permission bits).
TEST(target_directory, not_writable_by_the_user_refuses_the_run_with_the_reason) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs as another user, which takes root";
    test::temp_dir dir;
    test::write_file(dir / "src/a.txt", "a");
    fs::create_directory(dir / "out");
    ASSERT_EQ(::chown((dir / "src").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((dir / "src/a.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "out").c_str(), 0555), 0);
    test::child_options o;
    o.uid = o.gid = 65534;
    test::run_result r = test::run_forked({"-q", "../out/site.cpp", "a.txt"}, dir / "src", o);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.out, "open(../out/site.cpp)\n   ^ERROR: 5, Permission denied\n"
                     "cannot open DST.cpp [../out/site.cpp]\n\n[FAILED]\n\n");
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

} // namespace
