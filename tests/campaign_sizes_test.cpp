// The campaign of hostile inputs (support/campaign.h): sizes around every
// boundary of the reads and the record.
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

TEST(campaign, sizes_around_every_boundary_hold_every_byte) {
    tally t("sizes");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    std::vector<test::expected_record> small, large;
    auto file = [&](std::vector<test::expected_record>& into, const std::string& path,
                    const std::string& bytes) {
        test::write_file(d / path, bytes);
        into.push_back({path, octet, 2});
        ++t.inputs;
    };
    // Around a value and a line of 400 values.
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 3199, 3200, 3201, 3208, 3209})
        file(small, "s/z" + std::to_string(n) + ".bin", content("size" + std::to_string(n), n));
    // Byte order marks alone, cut short, and with one byte after them.
    file(small, "s/bom8.bin", "\xEF\xBB\xBF");
    file(small, "s/bom8_1.bin", "\xEF\xBB\xBFx");
    file(small, "s/bom8_cut.bin", "\xEF\xBB");
    file(small, "s/bom16le.bin", "\xFF\xFE");
    file(small, "s/bom16le_1.bin", "\xFF\xFEx");
    file(small, "s/bom16be.bin", "\xFE\xFF");
    // Zeros, which are also the padding of the last value.
    file(small, "s/zeros.bin", std::string(4099, '\0'));
    fs::create_directories(d / "s" / "empty dir");
    ++t.inputs;
    // Around the 2 MiB block the file is read in: one short block, one
    // whole one, and a second block of nine bytes behind a byte order mark.
    file(large, "l/under.bin", content("under", block - 1));
    file(large, "l/block.bin", content("block", block));
    file(large, "l/over.bin", "\xEF\xBB\xBF" + content("over", block + 6));

    // Little-endian over all of them; big-endian over the small ones.
    audit(test::run_exe({"-q", "site.cpp", "s", "l"}, d, bounded()), {}, t);
    std::vector<test::expected_record> all = small;
    all.insert(all.end(), large.begin(), large.end());
    prove({d, "site", {"s", "l"}, all});
    audit(test::run_exe({"-q", "-b", "big.cpp", "s"}, d, bounded()), {}, t);
    test::round_trip rt{d, "big", {"s"}, small};
    rt.big_endian = true;
    prove(rt);
}

// Files the record's 32-bit sizes cannot describe are refused by name,
// before anything of them is read. They are sparse: nothing is stored.
TEST(campaign, files_too_large_for_the_record_are_refused) {
    tally t("too large");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    test::write_file(d / "h/small.txt", "small");
    ++t.inputs;
    std::vector<message> messages;
    for (auto [name, size] : {std::pair<const char*, long long>{"h/max.bin", 0xFFFFFFFFLL},
                              {"h/four.bin", 0x100000000LL},
                              {"h/eight_and_five.bin", 0x200000005LL}}) {
        test::write_file(d / name, "");
        if (::truncate((d / name).c_str(), size) != 0)
            GTEST_SKIP() << "this file system holds no file of " << size << " bytes";
        struct stat st;
        ASSERT_EQ(::stat((d / name).c_str(), &st), 0);
        if (st.st_blocks > 64) GTEST_SKIP() << "this file system stores no sparse files";
        messages.push_back({std::string("file too large to embed [") + name + "]\n"});
        ++t.inputs, ++t.failures;
    }
    audit(test::run_exe({"-q", "site.cpp", "h"}, d, bounded()), messages, t);
    prove({d, "site", {"h"}, {{"h/small.txt", plain, 2}}});
}

} // namespace
