// The campaign of hostile inputs (support/campaign.h): trees as deep as the
// system goes, and paths longer than it opens.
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

// Counts the '/' in text: the level of the path.
std::size_t level_of(const std::string& path) {
    std::size_t n = 0;
    for (char c : path)
        n += c == '/';
    return n;
}

// A chain of directories named "d" below deep/, with a file f.txt at the
// given levels. Every level the tool walks becomes one nested namespace,
// so the pair compiles only while compilers take the nesting. When the
// tool refuses a directory as too deep, it says so once, by path, and
// what lies above that directory is embedded.
void walk_deep_chain(tally& t, std::size_t levels, const std::vector<std::size_t>& file_levels,
                     bool refusal_required) {
    test::temp_dir dir;
    const fs::path& d = dir.path();
    deep_cleanup cleanup{d / "deep"};
    std::vector<std::pair<std::size_t, std::string>> files;
    for (std::size_t at : file_levels)
        files.push_back({at, "f.txt"});
    make_chain(d / "deep", std::vector<std::string>(levels, "d"), files);
    t.inputs += static_cast<int>(levels + file_levels.size());

    test::run_result r = test::run_exe({"-q", "site.cpp", "deep"}, d, bounded());
    ASSERT_FALSE(test::crashed(r) || test::hung(r)) << r.out.substr(0, 2000);
    const std::string refused = "directory too deep to walk [deep";
    std::size_t at = r.out.find(refused);
    std::size_t limit = levels + 1; // the first level not walked
    std::vector<message> messages;
    if (at != std::string::npos) {
        std::size_t end = r.out.find("]\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string path = r.out.substr(at + refused.size() - 4, end - at - refused.size() + 4);
        limit = level_of(path);
        messages.push_back({"directory too deep to walk [" + path + "]\n"});
        ++t.failures;
    }
    if (refusal_required) {
        EXPECT_NE(at, std::string::npos) << r.out.substr(0, 2000);
    }
    audit(r, messages, t);
    std::vector<test::expected_record> records;
    std::string path = "deep";
    for (std::size_t level = 0; level < limit && level <= levels; ++level) {
        for (std::size_t f : file_levels) {
            if (f == level) records.push_back({path + "/f.txt", plain, 5});
        }
        path += "/d";
    }
    prove({d, "site", {"deep"}, records});
}

TEST(campaign, a_tree_deeper_than_compilers_nest_namespaces) {
    tally t("deep (300 levels)");
    // g++ nests at most 255 namespaces, clang++ 256 brackets; the records
    // sit inside ko_res, the top directory's namespace and one per level.
    walk_deep_chain(t, 300, {0, 1, 100, 200, 252, 253, 254, 255, 256, 300}, false);
}

TEST(campaign, a_tree_deeper_than_the_walker_goes) {
    tally t("deep (1100 levels)");
    walk_deep_chain(t, 1100, {0, 1, 253, 254, 500, 1000, 1022, 1023, 1024, 1100}, true);
}

// Long names: the paths pass PATH_MAX (4,096 bytes with the terminator)
// after a few levels. A directory whose search pattern is too long and a
// file whose path is too long are each reported; the rest is embedded.
TEST(campaign, paths_longer_than_the_system_opens) {
    tally t("long paths");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    deep_cleanup cleanup{d / "lp"};
    const std::size_t levels = 24;
    std::vector<std::string> names;
    std::vector<std::pair<std::size_t, std::string>> files;
    const std::string long_file = std::string(240, 'y') + ".txt";
    // The first name is shorter, so that one directory's search pattern
    // still fits while the path of the file in it does not.
    for (std::size_t i = 0; i < levels; ++i)
        names.push_back(std::string(i == 0 ? 66 : 199, 'x') + static_cast<char>('a' + i));
    const std::vector<std::pair<std::string, int>> in_each = {
        {"f.tx", octet}, {"f.txt", plain}, {long_file, plain}};
    for (std::size_t i = 0; i <= levels; ++i)
        for (const auto& f : in_each)
            files.push_back({i, f.first});
    make_chain(d / "lp", names, files);
    t.inputs += static_cast<int>(levels + files.size());

    // What the system can open: a path of at most 4,095 bytes.
    auto fits = [](const std::string& p) { return p.size() <= 4095; };
    std::vector<test::expected_record> records;
    std::vector<message> messages;
    std::string path = "lp";
    for (std::size_t i = 0; i <= levels; ++i) {
        if (i > 0) {
            path += "/" + names[i - 1];
            // The directory is entered, and its listing asked for.
            if (!fits(path + "/*")) {
                messages.push_back({"h_dir(" + path + "/*) failed: 206\n"});
                ++t.failures;
                break;
            }
        }
        for (const auto& [f, type] : in_each) {
            std::string p = path + "/" + f;
            if (fits(p)) {
                records.push_back({p, type, 3});
            } else {
                messages.push_back(open_failed(p, 206));
                messages.push_back(cannot_open(p));
                ++t.failures;
            }
        }
    }
    // The tree passes the limit in each way, and one path is as long as
    // the limit allows.
    ASSERT_GE(t.failures, 3) << "the tree must pass the limit";
    bool longest = false;
    for (const auto& r : records)
        longest |= r.path.size() == 4095;
    ASSERT_TRUE(longest);
    audit(test::run_exe({"-q", "site.cpp", "lp"}, d, bounded()), messages, t);
    prove({d, "site", {"lp"}, records});
}

} // namespace
