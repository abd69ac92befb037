// The campaign of hostile inputs (support/campaign.h): outputs that run into a
// full disk, and every write and read of a run failing in turn.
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

// A run that cannot write its output replaces nothing: the pair of the
// last good run stays byte for byte, and the files the failed run made
// (the new pair, the staging files) are all gone; a run that only left
// sources out puts its pair in place.
void expect_nothing_left(const fs::path& d) {
    for (const auto& e : fs::recursive_directory_iterator(d)) {
        const std::string rel = fs::relative(e.path(), d).string();
        EXPECT_TRUE(rel == "site.cpp" || rel == "site.h" || rel == "e.txt" || rel == "o" ||
                    rel.rfind("o/", 0) == 0)
            << "left behind: " << rel;
    }
}

// A run that was cut short: it ended by itself with 2, or with -1 when the
// output could not even be started, and said what failed before its
// final line.
void expect_reported_failure(const test::run_result& r, bool may_not_start, tally& t) {
    ASSERT_TRUE(t.ran(r)) << r.out << r.err;
    if (may_not_start && r.exit_code == -1) {
        ++t.failures;
    } else {
        EXPECT_EQ(r.exit_code, 2) << r.out;
        t.failures += r.exit_code == 2;
    }
    std::vector<std::string> none;
    std::string rest = unaccounted(r.out, {}, none);
    const std::string final_line = "\n[FAILED]\n\n";
    ASSERT_GE(rest.size(), final_line.size()) << r.out;
    EXPECT_EQ(rest.substr(rest.size() - final_line.size()), final_line) << r.out;
    EXPECT_GT(rest.size(), final_line.size()) << "no message before the final line:\n" << r.out;
}

void make_small_site(const fs::path& d) {
    test::write_file(d / "o/a.txt", content("a", 100));
    test::write_file(d / "o/b.bin", content("b", 300000));
    test::write_file(d / "o/c/d.txt", content("d", 50));
    test::write_file(d / "e.txt", "root");
}
const std::vector<test::expected_record> small_site = {
    {"o/a.txt", plain, 2}, {"o/b.bin", octet, 2}, {"o/c/d.txt", plain, 2}, {"e.txt", plain, 0}};
const std::vector<std::string> small_site_args = {"-q", "site.cpp", "o", "e.txt"};

// The pair of an earlier good run over the small site with one more file:
// what every failed run must leave as it is.
struct previous_pair {
    std::string cpp, h;

    explicit previous_pair(const fs::path& d) {
        test::write_file(d / "o/extra.txt", "extra");
        test::scoped_cwd cwd(d);
        EXPECT_EQ(test::run_in_process(small_site_args).exit_code, 0);
        fs::remove(d / "o/extra.txt");
        cpp = test::read_file(d / "site.cpp");
        h = test::read_file(d / "site.h");
    }
    void restore(const fs::path& d) const {
        test::write_file(d / "site.cpp", cpp);
        test::write_file(d / "site.h", h);
    }
    // Compared whole, shown by size: a failure prints no megabytes.
    void expect_kept(const fs::path& d) const {
        const std::string now_cpp = test::read_file(d / "site.cpp");
        const std::string now_h = test::read_file(d / "site.h");
        EXPECT_TRUE(now_cpp == cpp)
            << "site.cpp changed: " << now_cpp.size() << " bytes, were " << cpp.size();
        EXPECT_TRUE(now_h == h) << "site.h changed: " << now_h.size() << " bytes, were "
                                << h.size();
    }
};

TEST(campaign, an_output_that_runs_into_a_full_disk) {
    tally t("full disk (file size limit)");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    make_small_site(d);
    t.inputs += 4;
    const previous_pair before(d);
    audit(test::run_exe(small_site_args, d, bounded()), {}, t);
    const std::string whole_cpp = test::read_file(d / "site.cpp");
    const std::string whole_h = test::read_file(d / "site.h");
    const long long s = static_cast<long long>(whole_cpp.size());
    ASSERT_GT(s, 300000);
    // Every file the run writes may grow up to the limit, and no further.
    for (long long limit : {0LL, 1LL, 18LL, 19LL, 40LL, 64LL, 100LL, 255LL, 256LL, 1000LL, 4096LL,
                            65536LL, s / 2, s - 1, s, 2 * s}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        ++t.inputs;
        before.restore(d);
        test::child_options o = bounded();
        o.file_size_limit = limit;
        test::run_result r = test::run_exe(small_site_args, d, o);
        if (limit >= s) {
            // Enough room for all of it: the same pair as without a limit.
            audit(r, {}, t);
            EXPECT_TRUE(test::read_file(d / "site.cpp") == whole_cpp);
            EXPECT_EQ(test::read_file(d / "site.h"), whole_h);
        } else {
            // What the output starts with is short: below 256 bytes the
            // output may not even be started.
            expect_reported_failure(r, limit < 256, t);
            before.expect_kept(d);
        }
        expect_nothing_left(d);
    }
    audit(test::run_exe(small_site_args, d, bounded()), {}, t);
    prove({d, "site", {"o"}, small_site});
}

// Every write of a run failing in turn: once, from then on (the disk is
// full), and short (fewer bytes written than asked, without an error).
struct write_fault {
    static inline int calls = 0;
    static inline int at = 0;   // the call that fails, counted from 1
    static inline int mode = 0; // 0: count only, 1: once, 2: from then on, 3: short
    static inline bool hit = false;
    static inline int first_search = 0; // calls made before the first search

    static bool write(sys::handle h, const void* data, std::uint32_t n, std::uint32_t* done) {
        ++calls;
        bool fault = mode != 0 && (calls == at || (mode == 2 && calls > at));
        if (fault && mode == 3 && n > 0) {
            hit = true;
            return sys::native_api().write_file(h, data, n / 2, done);
        }
        if (fault && mode != 3) {
            hit = true;
            *done = 0;
            sys::api().set_last_error(sys::error_disk_full);
            return false;
        }
        return sys::native_api().write_file(h, data, n, done);
    }
    static sys::handle find(const char16_t* p, sys::find_data* out) {
        if (first_search == 0) first_search = calls + 1;
        return sys::native_api().find_first(p, out);
    }
};

// Counts the writes of a whole run over the small site, and how many come
// before the first search; then runs it once for each write with that
// write failing in the given modes.
void sweep_writes(tally& t, std::initializer_list<int> modes) {
    test::temp_dir dir;
    const fs::path& d = dir.path();
    make_small_site(d);
    const previous_pair before(d);
    int writes = 0, before_search = 0;
    {
        // Counted in this process: how many writes a whole run makes.
        test::scoped_api api;
        write_fault::calls = write_fault::mode = write_fault::first_search = 0;
        api->write_file = write_fault::write;
        api->find_first = write_fault::find;
        test::scoped_cwd cwd(d);
        test::run_result r = test::run_in_process(small_site_args);
        ASSERT_EQ(r.exit_code, 0) << r.out;
        writes = write_fault::calls;
        before_search = write_fault::first_search;
    }
    ASSERT_GT(writes, 20);
    ASSERT_GT(before_search, 1);
    for (int mode : modes) {
        for (int k = 1; k <= writes; ++k) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", write " + std::to_string(k));
            ++t.inputs;
            test::child_options o = bounded();
            o.setup = [mode, k] {
                write_fault::calls = write_fault::first_search = 0;
                write_fault::mode = mode;
                write_fault::at = k;
                write_fault::hit = false;
                sys::api().write_file = write_fault::write;
                sys::api().find_first = write_fault::find;
            };
            before.restore(d);
            test::run_result r = test::run_forked(small_site_args, d, o);
            expect_reported_failure(r, k < before_search, t);
            // A run that began says that it replaced nothing.
            if (r.exit_code == 2) {
                EXPECT_NE(r.out.find("previous output kept, nothing replaced [site.cpp]\n"),
                          std::string::npos)
                    << r.out;
            }
            before.expect_kept(d);
            expect_nothing_left(d);
        }
    }
}

TEST(campaign, every_write_of_a_run_failing_in_turn) {
    tally t("write faults");
    sweep_writes(t, {1, 2});
}

// A write the system reports as done with fewer bytes than asked for has
// lost the rest: that is a failure like any other.
TEST(campaign, every_write_of_a_run_cut_short_in_turn) {
    tally t("short writes");
    sweep_writes(t, {3});
}

// Every read of a run failing in turn: the targets' as they are checked,
// the sources' and the staging files'. A run that lost a source puts its
// pair in place; one that could not read its own staging files keeps the
// previous pair.
struct read_fault {
    static inline int calls = 0;
    static inline int at = 0;
    static inline int first_search = 0;
    static bool read(sys::handle h, void* b, std::uint32_t n, std::uint32_t* done) {
        if (++calls == at) {
            *done = 0;
            sys::api().set_last_error(sys::error_io_device);
            return false;
        }
        return sys::native_api().read_file(h, b, n, done);
    }
    static sys::handle find(const char16_t* p, sys::find_data* out) {
        if (first_search == 0) first_search = calls + 1;
        return sys::native_api().find_first(p, out);
    }
};

TEST(campaign, every_read_of_a_run_failing_in_turn) {
    tally t("read faults");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    make_small_site(d);
    const previous_pair before(d);
    int reads = 0, before_search = 0;
    {
        test::scoped_api api;
        read_fault::calls = read_fault::at = read_fault::first_search = 0;
        api->read_file = read_fault::read;
        api->find_first = read_fault::find;
        test::scoped_cwd cwd(d);
        test::run_result r = test::run_in_process(small_site_args);
        ASSERT_EQ(r.exit_code, 0) << r.out;
        reads = read_fault::calls;
        before_search = read_fault::first_search;
    }
    ASSERT_GT(reads, 4);
    ASSERT_GT(before_search, 1);
    int kept = 0, replaced = 0;
    for (int k = 1; k <= reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k));
        ++t.inputs;
        test::child_options o = bounded();
        o.setup = [k] {
            read_fault::calls = read_fault::first_search = 0;
            read_fault::at = k;
            sys::api().read_file = read_fault::read;
        };
        before.restore(d);
        test::run_result r = test::run_forked(small_site_args, d, o);
        expect_reported_failure(r, k < before_search, t);
        if (r.exit_code == -1 ||
            r.out.find("previous output kept, nothing replaced [site.cpp]\n") !=
                std::string::npos) {
            before.expect_kept(d);
            ++kept;
        } else {
            EXPECT_FALSE(test::read_file(d / "site.cpp") == before.cpp) << r.out;
            ++replaced;
        }
        expect_nothing_left(d);
    }
    // Both kinds of fault were met.
    EXPECT_GT(kept, 0);
    EXPECT_GT(replaced, 0);
}

} // namespace
