// The campaign of hostile inputs (support/campaign.h): files that change,
// vanish or fail while they are read.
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

TEST(campaign, files_that_vanish_or_shrink_between_listing_and_reading) {
    tally t("changing files");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    std::vector<test::expected_record> records = {
        {"c/a.txt", plain, 2},
        {"c/gone_after_open.txt", plain, 2},
        {"c/z.txt", plain, 2},
        // Reported as changed: their records may stay, and are not proven.
        {"c/shrunk.bin", octet, 2, false},
        {"c/cut.bin", octet, 2, false},
        {"c/cut_in_second_block.bin", octet, 2, false},
    };
    for (const char* f : {"c/a.txt", "c/gone_before_open.txt", "c/z.txt"})
        test::write_file(d / f, content(f, 500));
    const std::string after_open = content("after open", 3000);
    test::write_file(d / "c/gone_after_open.txt", after_open);
    test::write_file(d / "c/shrunk.bin", content("shrunk", 5000));
    test::write_file(d / "c/cut.bin", content("cut", 3000));
    test::write_file(d / "c/cut_in_second_block.bin", content("second", block + 100));
    test::write_file(d / "c/became_dir.txt", "d");
    test::write_file(d / "c/gone_dir/x.txt", "x");
    test::write_file(d / "c/dir_became_file/x.txt", "x");
    t.inputs += 10;
    t.failures += 7;
    std::vector<message> messages = {
        open_failed("c/gone_before_open.txt", 2),
        cannot_open("c/gone_before_open.txt"),
        {"source changed while reading [c/shrunk.bin]\n"},
        {"source changed while reading [c/cut.bin]\n"},
        {"source changed while reading [c/cut_in_second_block.bin]\n"},
        // A directory opens for reading, and then cannot be read; or it is
        // seen for what it is.
        {" c/became_dir.txt\ncannot read h_src\n", false,
         "not a regular file [c/became_dir.txt]\n"},
        {"h_dir(c/gone_dir/*) failed: 3\n"},
        {"h_dir(c/dir_became_file/*) failed: 3\n"},
    };
    long long after_open_time = 1500000000;
    test::set_mtime(d / "c/gone_after_open.txt", after_open_time);

    test::child_options o = bounded();
    o.setup = [] {
        picked = victims{};
        picked.names[0] = u"c/shrunk.bin";
        picked.names[1] = u"c/cut.bin";
        picked.names[2] = u"c/cut_in_second_block.bin";
        sys::api().create_file = [](const char16_t* n, std::uint32_t a, std::uint32_t disp,
                                    std::uint32_t f) -> sys::handle {
            std::u16string name(n);
            if (name == u"c/gone_before_open.txt") ::unlink("c/gone_before_open.txt");
            if (name == u"c/became_dir.txt") {
                ::unlink("c/became_dir.txt");
                ::mkdir("c/became_dir.txt", 0755);
            }
            sys::handle h = tracked_create(n, a, disp, f);
            if (name == u"c/gone_after_open.txt") ::unlink("c/gone_after_open.txt");
            return h;
        };
        sys::api().get_file_size = [](sys::handle h, std::int64_t* s) {
            bool ok = sys::native_api().get_file_size(h, s);
            // Cut on disk after its size was taken.
            if (picked.which(h) == 0) (void)::truncate("c/shrunk.bin", 1000);
            return ok;
        };
        sys::api().read_file = [](sys::handle h, void* b, std::uint32_t n, std::uint32_t* done) {
            bool ok = sys::native_api().read_file(h, b, n, done);
            int v = picked.which(h);
            if (v == 1 && *done > 100) *done = 100;
            if (v == 2 && ++picked.reads[2] == 2) *done = 0;
            return ok;
        };
        sys::api().find_first = [](const char16_t* p, sys::find_data* out) -> sys::handle {
            std::u16string pattern(p);
            std::error_code ec;
            if (pattern == u"c/gone_dir/*") fs::remove_all("c/gone_dir", ec);
            if (pattern == u"c/dir_became_file/*") {
                fs::remove_all("c/dir_became_file", ec);
                test::write_file("c/dir_became_file", "now a file");
            }
            return sys::native_api().find_first(p, out);
        };
    };
    audit(test::run_forked({"-q", "site.cpp", "c"}, d, o), messages, t);
    // The file that went after it was opened was read whole; it comes
    // back for the checker as it was.
    test::write_file(d / "c/gone_after_open.txt", after_open);
    test::set_mtime(d / "c/gone_after_open.txt", after_open_time);
    prove({d, "site", {"c"}, records});
}

} // namespace

namespace {

// A read that fails after the first block was written out must still
// leave a pair that compiles: the file is reported and left out, and the
// files after it are embedded as usual.
TEST(campaign, a_read_error_after_the_first_block_leaves_a_pair_that_compiles) {
    tally t("read error mid-file");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    test::write_file(d / "e/big.bin", content("big", block + 100));
    test::write_file(d / "e/later.txt", "later");
    t.inputs += 2;
    t.failures += 1;
    test::child_options o = bounded();
    o.setup = [] {
        picked = victims{};
        picked.names[0] = u"e/big.bin";
        sys::api().create_file = tracked_create;
        sys::api().read_file = [](sys::handle h, void* b, std::uint32_t n, std::uint32_t* done) {
            if (picked.which(h) == 0 && ++picked.reads[0] == 2) {
                *done = 0;
                sys::api().set_last_error(sys::error_io_device);
                return false;
            }
            return sys::native_api().read_file(h, b, n, done);
        };
    };
    audit(test::run_forked({"-q", "site.cpp", "e"}, d, o),
          {{" e/big.bin\nfailed to read data 100 bytes remaining\n"}}, t);
    prove({d, "site", {"e"}, {{"e/big.bin", octet, 2, false}, {"e/later.txt", plain, 2}}});
}

// A build runs quiet: then the failure message itself must say which file
// was left out, as the listing line that would name it is not printed.
TEST(campaign, in_a_quiet_run_every_failure_names_what_it_left_out) {
    tally t("quiet failures");
    struct fault {
        const char* what;
        void (*install)();
    };
    const fault faults[] = {
        {"size unknown",
         [] {
             sys::api().get_file_size = [](sys::handle h, std::int64_t* s) {
                 if (picked.which(h) != 0) return sys::native_api().get_file_size(h, s);
                 sys::api().set_last_error(sys::error_access_denied);
                 return false;
             };
         }},
        {"first read fails",
         [] {
             sys::api().read_file = [](sys::handle h, void* b, std::uint32_t n,
                                       std::uint32_t* done) {
                 if (picked.which(h) != 0) return sys::native_api().read_file(h, b, n, done);
                 *done = 0;
                 sys::api().set_last_error(sys::error_io_device);
                 return false;
             };
         }},
        {"second read fails",
         [] {
             sys::api().read_file = [](sys::handle h, void* b, std::uint32_t n,
                                       std::uint32_t* done) {
                 if (picked.which(h) == 0 && ++picked.reads[0] == 2) {
                     *done = 0;
                     sys::api().set_last_error(sys::error_io_device);
                     return false;
                 }
                 return sys::native_api().read_file(h, b, n, done);
             };
         }},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.what);
        test::temp_dir dir;
        test::write_file(dir / "q/victim.bin", content("victim", block + 10));
        ++t.inputs;
        test::child_options o = bounded();
        o.setup = [install = f.install] {
            picked = victims{};
            picked.names[0] = u"q/victim.bin";
            sys::api().create_file = tracked_create;
            install();
        };
        test::run_result r = test::run_forked({"-q", "site.cpp", "q"}, dir.path(), o);
        ASSERT_TRUE(t.ran(r)) << r.out;
        EXPECT_EQ(r.exit_code, 2) << r.out;
        t.failures += r.exit_code == 2;
        EXPECT_NE(r.out.find("q/victim.bin"), std::string::npos) << r.out;
    }
}

// A file that happens to be named like the console ("-", "con", "CON")
// is still a file when a walk finds it.
TEST(campaign, files_named_like_the_console_are_read_from_the_file) {
    tally t("console names");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    for (const char* name : {"-", "con", "CON"}) {
        test::write_file(d / "t" / name, content(name, 40));
        ++t.inputs;
    }
    // Standard input stays open and silent, as a terminal's would: a run
    // that reads it waits.
    test::child_options o = bounded(hang_seconds);
    o.hold_stdin = true;
    // The pair is written among them, and is not embedded itself.
    audit(test::run_exe({"-q", "site.cpp", "*"}, d / "t", o), {}, t);
    prove({d / "t", "site", {}, {{"-", octet, 0}, {"con", octet, 0}, {"CON", octet, 0}}});
}

// A file replaced by a FIFO after it was listed, which another process
// holds open for writing: the run must not wait for that writer.
TEST(campaign, a_file_that_becomes_a_fifo_after_listing_does_not_stall_the_run) {
    tally t("fifo swapped in");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    test::write_file(d / "f/a.txt", "a");
    test::write_file(d / "f/swapped", "s");
    t.inputs += 2;
    test::child_options o = bounded(hang_seconds);
    o.setup = [] {
        sys::api().create_file = [](const char16_t* n, std::uint32_t a, std::uint32_t disp,
                                    std::uint32_t f) -> sys::handle {
            if (std::u16string(n) == u"f/swapped") {
                ::unlink("f/swapped");
                ::mkfifo("f/swapped", 0644);
                // The writer: held open for the rest of the run, never written.
                (void)::open("f/swapped", O_RDWR | O_NONBLOCK | O_CLOEXEC);
            }
            return sys::native_api().create_file(n, a, disp, f);
        };
    };
    test::run_result r = test::run_forked({"-q", "site.cpp", "f"}, d, o);
    ASSERT_TRUE(t.ran(r)) << r.out << r.err;
    EXPECT_EQ(r.exit_code, 2) << r.out;
    t.failures += r.exit_code == 2;
    EXPECT_NE(r.out.find("[f/swapped]"), std::string::npos) << r.out;
    fs::remove(d / "f/swapped");
    prove({d, "site", {"f"}, {{"f/a.txt", plain, 2}}});
}

} // namespace
