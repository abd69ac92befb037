// The campaign of hostile inputs (support/campaign.h): things that are not
// plain files: FIFOs, sockets, devices and link loops.
//
// For every input the tool must end by itself (a child process, killed
// after a bound), never crash, give each failure its message and exit 2;
// and everything it did not report as left out must compile with g++ and
// clang++ and hold every byte (the consumer checker proves it).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/campaign.h"

namespace {

using namespace campaign;

// A socket bound at path, open while the object lives.
struct bound_socket {
    int fd = -1;
    explicit bound_socket(const fs::path& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string p = path.string();
        if (p.size() >= sizeof addr.sun_path) return;
        std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~bound_socket() {
        if (fd >= 0) ::close(fd);
    }
};

TEST(campaign, fifos_sockets_devices_and_link_loops) {
    tally t("not plain files");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    const fs::path x = d / "x";
    std::vector<test::expected_record> records = {
        {"x/ok.txt", plain, 2},    {"x/alias.txt", plain, 2},  {"x/outside/o.txt", plain, 2},
        {"x/sub/s.txt", plain, 2}, {"x/twin/s.txt", plain, 2},
    };
    test::write_file(x / "ok.txt", "ok");
    test::write_file(d / "elsewhere/o.txt", "outside");
    test::write_file(x / "sub/s.txt", "sub");
    fs::create_symlink("ok.txt", x / "alias.txt");
    fs::create_directory_symlink("../elsewhere", x / "outside");
    // A second way into a directory that is not an ancestor is walked.
    fs::create_directory_symlink("sub", x / "twin");
    t.inputs += 7;

    ASSERT_EQ(::mkfifo((x / "fifo").c_str(), 0644), 0);
    bound_socket sock(x / "sock");
    ASSERT_GE(sock.fd, 0);
    fs::create_symlink("/dev/null", x / "null");
    fs::create_symlink("/dev/zero", x / "zero");
    fs::create_symlink("fifo", x / "to_fifo");
    // Links back up the walk.
    fs::create_directory_symlink("..", x / "sub/up");
    fs::create_directory_symlink(".", x / "here");
    // Links that go nowhere.
    fs::create_symlink("me", x / "me");
    fs::create_symlink("pong", x / "ping");
    fs::create_symlink("ping", x / "pong");
    fs::create_symlink("nowhere", x / "dangling");
    // The run's own output, reached through a link and through a second
    // name of the same file: never embedded, and no failure.
    test::write_file(d / "site.cpp", "");
    fs::create_symlink("../site.cpp", x / "out_link");
    fs::create_hard_link(d / "site.cpp", x / "out_hard");
    t.inputs += 13;
    t.failures += 11;
    std::vector<message> messages = {
        {"not a regular file [x/fifo]\n"},
        {"not a regular file [x/sock]\n"},
        {"not a regular file [x/null]\n"},
        {"not a regular file [x/zero]\n"},
        {"not a regular file [x/to_fifo]\n"},
        {"directory loop skipped [x/sub/up]\n"},
        {"directory loop skipped [x/twin/up]\n"},
        {"directory loop skipped [x/here]\n"},
        open_failed("x/me", 1921),
        cannot_open("x/me"),
        open_failed("x/ping", 1921),
        cannot_open("x/ping"),
        open_failed("x/pong", 1921),
        cannot_open("x/pong"),
        open_failed("x/dangling", 2),
        cannot_open("x/dangling"),
    };
    audit(test::run_exe({"-q", "site.cpp", "x"}, d, bounded()), messages, t);
    prove({d, "site", {"x"}, records});
}

} // namespace
