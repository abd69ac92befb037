// The campaign of hostile inputs (support/campaign.h): files and directories
// the system refuses to read.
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

TEST(campaign, files_and_directories_the_system_refuses_to_read) {
    tally t("refused (injected)");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    std::vector<test::expected_record> records;
    auto file = [&](const std::string& path) {
        test::write_file(d / path, content(path, 300));
        records.push_back({path, plain, 2});
        ++t.inputs;
    };
    file("r/a.txt");
    file("r/sub/b.txt");
    file("r/z.txt");
    test::write_file(d / "r/denied.txt", "d");
    test::write_file(d / "r/busy.txt", "b");
    test::write_file(d / "r/closed/c.txt", "c");
    test::write_file(d / "r/closed/deeper/e.txt", "e");
    test::write_file(d / "r/nosize.txt", "n");
    test::write_file(d / "r/noread.txt", "n");
    test::write_file(d / "r/sub/denied2.txt", "n");
    t.inputs += 6;
    t.failures += 6;
    std::vector<message> messages = {open_failed("r/denied.txt", 5),
                                     cannot_open("r/denied.txt"),
                                     open_failed("r/busy.txt", 32),
                                     cannot_open("r/busy.txt"),
                                     open_failed("r/sub/denied2.txt", 5),
                                     cannot_open("r/sub/denied2.txt"),
                                     {"h_dir(r/closed/*) failed: 5\n"},
                                     // In a quiet run the file is named on the line
                                     // before these two messages.
                                     {" r/nosize.txt\nfailed to get file size of h_src\n"},
                                     {" r/noread.txt\ncannot read h_src\n"}};

    test::child_options o = bounded();
    o.setup = [] {
        picked = victims{};
        picked.names[0] = u"r/nosize.txt";
        picked.names[1] = u"r/noread.txt";
        sys::api().create_file = [](const char16_t* n, std::uint32_t a, std::uint32_t disp,
                                    std::uint32_t f) -> sys::handle {
            std::u16string name(n);
            if (name == u"r/denied.txt" || name == u"r/sub/denied2.txt") {
                sys::api().set_last_error(sys::error_access_denied);
                return sys::invalid_handle;
            }
            if (name == u"r/busy.txt") {
                sys::api().set_last_error(sys::error_sharing_violation);
                return sys::invalid_handle;
            }
            return tracked_create(n, a, disp, f);
        };
        sys::api().find_first = [](const char16_t* p, sys::find_data* out) -> sys::handle {
            if (std::u16string(p) == u"r/closed/*") {
                sys::api().set_last_error(sys::error_access_denied);
                return sys::invalid_handle;
            }
            return sys::native_api().find_first(p, out);
        };
        sys::api().get_file_size = [](sys::handle h, std::int64_t* s) {
            if (picked.which(h) != 0) return sys::native_api().get_file_size(h, s);
            sys::api().set_last_error(sys::error_access_denied);
            return false;
        };
        sys::api().read_file = [](sys::handle h, void* b, std::uint32_t n, std::uint32_t* done) {
            if (picked.which(h) != 1) return sys::native_api().read_file(h, b, n, done);
            *done = 0;
            sys::api().set_last_error(sys::error_access_denied);
            return false;
        };
    };
    audit(test::run_forked({"-q", "site.cpp", "r"}, d, o), messages, t);
    prove({d, "site", {"r"}, records});
}

// What the system itself refuses, by permission bits. Root passes them, so
// the tool then runs as another user.
TEST(campaign, permission_bits_that_keep_the_tool_out) {
    tally t("refused (permissions)");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    std::vector<test::expected_record> records;
    auto file = [&](const std::string& path) {
        test::write_file(d / path, content(path, 200));
        records.push_back({path, plain, 2});
        ++t.inputs;
    };
    file("p/a.txt");
    file("p/open/b.txt");
    test::write_file(d / "p/unreadable.txt", "u");
    test::write_file(d / "p/writeonly.txt", "w");
    test::write_file(d / "p/shut/c.txt", "c");
    test::write_file(d / "p/listonly/e.txt", "e");
    test::write_file(d / "p/listonly/inner/f.txt", "f");
    test::write_file(d / "p/searchonly/g.txt", "g");
    t.inputs += 6;
    t.failures += 6;

    test::child_options o = bounded();
    if (::geteuid() == 0) {
        // Everything belongs to the user the tool runs as, as it would for
        // a build that does not run as root.
        o.uid = o.gid = 65534;
        for (const auto& e : fs::recursive_directory_iterator(d))
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
        ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
    }
    fs::permissions(d / "p/unreadable.txt", fs::perms::none);
    fs::permissions(d / "p/writeonly.txt", fs::perms::owner_write);
    fs::permissions(d / "p/shut", fs::perms::none);
    // Entries can be listed but not reached.
    fs::permissions(d / "p/listonly", fs::perms::owner_read);
    // Entries can be reached but not listed.
    fs::permissions(d / "p/searchonly", fs::perms::owner_exec);
    std::vector<message> messages = {
        open_failed("p/unreadable.txt", 5),    cannot_open("p/unreadable.txt"),
        open_failed("p/writeonly.txt", 5),     cannot_open("p/writeonly.txt"),
        {"h_dir(p/shut/*) failed: 5\n"},       open_failed("p/listonly/e.txt", 5),
        cannot_open("p/listonly/e.txt"),       {"h_dir(p/listonly/inner/*) failed: 5\n"},
        {"h_dir(p/searchonly/*) failed: 5\n"},
    };
    test::run_result r = test::run_forked({"-q", "site.cpp", "p"}, d, o);
    // Give the checker back what it reads.
    fs::permissions(d / "p/listonly", fs::perms::owner_all);
    audit(r, messages, t);
    prove({d, "site", {"p"}, records});
}

} // namespace
