// Runs of the tool killed at random moments, and runs into one target at
// the same time: after every one the target's directory holds either the
// pair that was there before or the whole pair of a single run, and no
// other file.
//
// The kill moments are random, from a seed printed at the start (set
// VORLEN_KILL_SEED to run the same moments again). A kill can land between
// the renames that put the header and then the source in place; the pair
// is then the new header with the old source, and the next run, finding
// the header as it would write it, replaces only the source. Such kills
// are counted apart, must be rare, and are each followed by that repair.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/consumer.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// A fingerprint of a file's bytes: its size and a hash of its words;
// "none" when there is no such file.
std::string fingerprint(const fs::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "none";
    std::uint64_t hash = 1469598103934665603ull, size = 0;
    std::vector<std::uint64_t> buf(1 << 17);
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size() * 8)) > 0;) {
        // Whole words; the bytes of a last part word beyond the file are
        // zero.
        std::size_t words = (static_cast<std::size_t>(n) + 7) / 8;
        if (n % 8 != 0) std::memset(reinterpret_cast<char*>(buf.data()) + n, 0, 8 - n % 8);
        for (std::size_t i = 0; i < words; ++i)
            hash = (hash ^ buf[i]) * 1099511628211ull;
        size += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    return std::to_string(size) + ":" + std::to_string(hash);
}

struct pair_print {
    std::string cpp, h;
    bool operator==(const pair_print&) const = default;
};

pair_print pair_in(const fs::path& out) {
    return {fingerprint(out / "site.cpp"), fingerprint(out / "site.h")};
}

// The tool as its own process, in dir, with no console.
pid_t start_tool(const std::vector<std::string>& args, const fs::path& dir) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        test::exec_built_tool(args);
    }
    return pid;
}

// Waits for the process; its exit code, or -1000 minus the signal.
int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
}

std::uint64_t seed_of_the_run() {
    if (const char* chosen = std::getenv("VORLEN_KILL_SEED"))
        return std::strtoull(chosen, nullptr, 10);
    return std::random_device{}();
}

// Names in out/ besides the pair, as a leftover of a kill: a name the tool
// gives a new file just before renaming it over its target.
bool is_commit_name(const std::string& name) {
    for (const char* target : {"site.cpp.", "site.h."}) {
        std::string t = target;
        if (name.rfind(t, 0) == 0 && name.size() > t.size() + 4 &&
            name.substr(name.size() - 4) == ".tmp")
            return true;
    }
    return false;
}

// Two versions of the sources, a/ and b/, each run from its own directory
// into work/out/site.cpp; the pair of each differs from the other's in
// both files.
struct versions {
    test::temp_dir work;
    std::vector<std::string> args[2];
    pair_print reference[2];
    double seconds = 0; // the longer of the two whole runs
    fs::path out() const { return work / "out"; }

    void make_references(const std::string& source) {
        fs::create_directories(out());
        for (int v = 0; v < 2; ++v) {
            args[v] = {"-q", "out/site.cpp", "-d", v == 0 ? "a" : "b", source};
            auto start = clock_type::now();
            int code = wait_for(start_tool(args[v], work.path()));
            double took = std::chrono::duration<double>(clock_type::now() - start).count();
            ASSERT_EQ(code, 0) << "version " << v;
            seconds = std::max(seconds, took);
            reference[v] = pair_in(out());
        }
        ASSERT_FALSE(reference[0].cpp == reference[1].cpp);
        ASSERT_FALSE(reference[0].h == reference[1].h);
    }

    // Compiles the pair of version v with the consumer's declarations.
    void prove(int v, const std::vector<test::expected_record>& records,
               const std::vector<std::string>& namespaces) {
        ASSERT_EQ(wait_for(start_tool(args[v], work.path())), 0);
        ASSERT_TRUE(pair_in(out()) == reference[v]);
        // The checker reads the files from where the run took them.
        test::round_trip rt{work / (v == 0 ? "a" : "b"), "site", namespaces, records};
        fs::copy_file(out() / "site.cpp", rt.dir / "site.cpp",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(out() / "site.h", rt.dir / "site.h", fs::copy_options::overwrite_existing);
        std::vector<std::string> cxx = test::compilers();
        ASSERT_FALSE(cxx.empty()) << "no C++ compiler found";
        EXPECT_EQ(test::check_round_trip(rt, cxx[0]), "");
        fs::remove(rt.dir / "site.cpp");
        fs::remove(rt.dir / "site.h");
        fs::remove(rt.dir / "checker");
        fs::remove(rt.dir / "manifest.txt");
        fs::remove(rt.dir / "indexes.inc");
    }
};

struct kill_figures {
    int kills = 0, finished = 0, old_pair = 0, new_pair = 0, between_renames = 0;
};

// Kills runs at random moments, each over the version whose pair is not on
// disk, until the budget of kills or of time is spent; every outcome is
// checked as it comes.
void kill_at_random(versions& v, std::mt19937_64& rng, int at_least, int at_most,
                    double budget_seconds, kill_figures& f) {
    std::uniform_real_distribution<double> moment(0.0, 1.15 * v.seconds);
    const auto start = clock_type::now();
    // What is in out/ before each run: the pair the last one left.
    pair_print before = pair_in(v.out());
    for (int i = 0; i < at_most; ++i) {
        if (i >= at_least &&
            std::chrono::duration<double>(clock_type::now() - start).count() > budget_seconds)
            break;
        // Always the version that is not on disk: every run changes the
        // pair.
        const int version = before == v.reference[0] ? 1 : 0;
        const double after_seconds = moment(rng);
        // Most kills are SIGKILL; every third is SIGTERM, as a build tool
        // that is stopped sends.
        const int signal_number = i % 3 == 2 ? SIGTERM : SIGKILL;
        pid_t pid = start_tool(v.args[version], v.work.path());
        std::this_thread::sleep_for(std::chrono::duration<double>(after_seconds));
        ::kill(pid, signal_number);
        const int code = wait_for(pid);
        ++f.kills;
        SCOPED_TRACE("kill " + std::to_string(i) + " after " + std::to_string(after_seconds) +
                     " s, signal " + std::to_string(signal_number));

        std::vector<std::string> leftovers;
        for (const auto& e : fs::directory_iterator(v.out())) {
            std::string name = e.path().filename().string();
            if (name != "site.cpp" && name != "site.h") leftovers.push_back(name);
        }
        const pair_print after = pair_in(v.out());
        const pair_print& made = v.reference[version];
        const pair_print was = before;
        before = after;
        if (code >= 0) {
            // It ended before the kill, as a whole run.
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(after == made);
            EXPECT_TRUE(leftovers.empty());
            ++f.finished;
            continue;
        }
        bool window = false;
        for (const std::string& name : leftovers) {
            // Only a name given in the last step of putting a file in place.
            EXPECT_TRUE(is_commit_name(name)) << "left behind: " << name;
            fs::remove(v.out() / name);
            window = true;
        }
        if (after == was && !window) {
            ++f.old_pair;
        } else if (after == made && !window) {
            ++f.new_pair;
        } else if (after == was || after == made || (after.h == made.h && after.cpp == was.cpp)) {
            // Between the header's rename and the source's: the next run
            // of the same version mends it.
            ++f.between_renames;
            EXPECT_EQ(wait_for(start_tool(v.args[version], v.work.path())), 0);
            before = pair_in(v.out());
            EXPECT_TRUE(before == made) << "the next run did not mend the pair";
        } else {
            ADD_FAILURE() << "a pair from no single run: source " << after.cpp << ", header "
                          << after.h << "; before " << was.cpp << " / " << was.h << "; the run's "
                          << made.cpp << " / " << made.h;
        }
    }
}

void report(const char* what, std::uint64_t seed, const versions& v, const kill_figures& f) {
    std::printf("[ kill ] %-22s seed %llu  run %.3f s  kills %3d: finished %3d, old pair %3d, "
                "new pair %3d, between the renames %d\n",
                what, static_cast<unsigned long long>(seed), v.seconds, f.kills, f.finished,
                f.old_pair, f.new_pair, f.between_renames);
    std::fflush(stdout);
    // The renames follow each other at once: a kill falls between them
    // only while the first rename is still in the system (a rename that
    // replaces a file can wait for the file system's journal, milliseconds
    // on a busy disk), a small part of a run. Reading or naming a file
    // between them would make it a large one.
    EXPECT_LE(f.between_renames * 4, f.kills) << "kills between the renames are not rare";
    // The moments reach into the runs, not only before or after them.
    EXPECT_GT(f.old_pair + f.new_pair + f.between_renames, 0);
}

// One campaign over the two versions make_trees lays out in a/www and
// b/www: the seed, the reference pairs, the kills and their figures.
void kill_campaign(const char* what, int at_most, double budget_seconds,
                   const std::function<void(const fs::path&)>& make_trees) {
    const std::uint64_t seed = seed_of_the_run();
    std::printf("[ kill ] %s: seed %llu\n", what, static_cast<unsigned long long>(seed));
    std::mt19937_64 rng(seed);
    versions v;
    make_trees(v.work.path());
    test::set_all_mtimes(v.work.path(), 1672531199);
    v.make_references("www");
    if (testing::Test::HasFatalFailure()) return;
    kill_figures f;
    kill_at_random(v, rng, 12, at_most, budget_seconds, f);
    report(what, seed, v, f);
}

TEST(kill, a_run_over_a_large_file_killed_at_random_moments) {
    kill_campaign("large file", 80, 14.0, [](const fs::path& work) {
        constexpr std::size_t large = 64u << 20;
        test::write_file(work / "a/www/big.bin", test::random_bytes(large, 1));
        test::write_file(work / "a/www/small.txt", "small");
        test::write_file(work / "b/www/big.bin", test::random_bytes(large, 2));
        test::write_file(work / "b/www/small.txt", "small");
        test::write_file(work / "b/www/extra.txt", "one more file in b");
    });
}

TEST(kill, a_run_over_thousands_of_files_killed_at_random_moments) {
    kill_campaign("thousands of files", 200, 8.0, [](const fs::path& work) {
        for (int d = 0; d < 30; ++d)
            for (int n = 0; n < 100; ++n) {
                std::string rel = "/www/d" + std::to_string(d) + "/f" + std::to_string(n) + ".txt";
                std::string text = "file " + std::to_string(d * 100 + n) + "\n";
                test::write_file(work / ("a" + rel), text);
                test::write_file(work / ("b" + rel), d == 7 && n < 10 ? text + "changed\n" : text);
            }
        test::write_file(work / "b/www/d29/added.txt", "added");
    });
}

// Two runs into one target at once, repeatedly: each pair on disk is the
// whole pair of one of them, and compiles.
TEST(kill, two_runs_into_one_target_at_once_leave_the_pair_of_one) {
    versions v;
    std::vector<test::expected_record> records[2];
    for (int n = 0; n < 400; ++n) {
        std::string rel = "www/f" + std::to_string(n) + ".txt";
        test::write_file(v.work / "a" / rel, test::random_bytes(2000, static_cast<unsigned>(n)));
        test::write_file(v.work / "b" / rel,
                         test::random_bytes(2000 + n % 7, static_cast<unsigned>(n) + 1000));
        records[0].push_back({rel, 96, 4});
        records[1].push_back({rel, 96, 4});
    }
    test::write_file(v.work / "b/www/only_b.txt", "b");
    records[1].push_back({"www/only_b.txt", 96, 4});
    test::set_all_mtimes(v.work.path(), 1672531199);
    v.make_references("www");
    int from[2] = {0, 0};
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        pid_t a = start_tool(v.args[0], v.work.path());
        pid_t b = start_tool(v.args[1], v.work.path());
        EXPECT_EQ(wait_for(a), 0);
        EXPECT_EQ(wait_for(b), 0);
        const pair_print now = pair_in(v.out());
        bool one = now == v.reference[0] || now == v.reference[1];
        EXPECT_TRUE(one) << "a pair from no single run";
        from[now == v.reference[1]] += one;
        EXPECT_EQ(std::distance(fs::directory_iterator(v.out()), fs::directory_iterator()), 2);
    }
    std::printf("[ kill ] two runs at once: 24 rounds, the pair of a %d times, of b %d times\n",
                from[0], from[1]);
    v.prove(0, records[0], {"www"});
    v.prove(1, records[1], {"www"});
}

} // namespace
