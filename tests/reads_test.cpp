// How the tool reads the files it embeds: each file once, front to back, in
// blocks, asking for one byte more than the file has left, so that the read
// of the last piece also finds the end of the file and shows it did not
// grow; only a file that ends exactly at a block's end takes one read more.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "support/harness.h"

namespace {

// The byte counts each source file was asked for, by name, through a system
// layer that records them and otherwise does what the real one does.
std::map<sys::handle, std::string> opened;
std::map<std::string, std::vector<std::uint32_t>> reads;

sys::handle recording_create(const char16_t* name, std::uint32_t access, std::uint32_t disposition,
                             std::uint32_t flags) {
    sys::handle h = sys::native_api().create_file(name, access, disposition, flags);
    std::string n = test::utf8(name);
    opened[h] = n.substr(n.find_last_of("/\\") + 1);
    return h;
}

bool recording_read(sys::handle h, void* buf, std::uint32_t count, std::uint32_t* done) {
    reads[opened[h]].push_back(count);
    return sys::native_api().read_file(h, buf, count, done);
}

bool recording_close(sys::handle h) {
    opened.erase(h);
    return sys::native_api().close_handle(h);
}

TEST(reads, each_file_is_read_in_its_blocks_and_the_last_read_finds_its_end) {
    test::temp_dir dir;
    std::filesystem::create_directory(dir / "src");
    test::write_file(dir / "src" / "empty.bin", "");
    test::write_file(dir / "src" / "three.bin", "abc");
    test::write_file(dir / "src" / "eight.bin", "abcdefgh");
    test::write_file(dir / "src" / "page.bin", std::string(1540, 'p'));
    test::write_file(dir / "src" / "block.bin", std::string(2u << 20, 'b'));
    test::write_file(dir / "src" / "more.bin", std::string((2u << 20) + 100, 'm'));
    opened.clear();
    reads.clear();
    {
        test::scoped_api api;
        api->create_file = recording_create;
        api->read_file = recording_read;
        api->close_handle = recording_close;
        test::scoped_cwd cwd(dir.path());
        auto r = test::run_in_process({"-q", "out.cpp", "src"});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    using counts = std::vector<std::uint32_t>;
    // The first read asks for at least 8 bytes, where a byte order mark is
    // looked for, whatever the size said.
    EXPECT_EQ(reads["empty.bin"], counts{8});
    EXPECT_EQ(reads["three.bin"], counts{8});
    EXPECT_EQ(reads["eight.bin"], counts{9});
    EXPECT_EQ(reads["page.bin"], counts{1541});
    EXPECT_EQ(reads["block.bin"], (counts{2u << 20, 1}));
    EXPECT_EQ(reads["more.bin"], (counts{2u << 20, 101}));
    // The values are all there.
    std::string out = test::read_file(dir / "out.cpp");
    EXPECT_NE(out.find("const uint64_t src_more_bin[262157]"), std::string::npos);
    EXPECT_NE(out.find("0x6d6d6d6d6d6d6d6d, 0x6d6d6d6d6d6d6d6d, 0x6d6d6d6d6d6d6d6d, "
                       "0x000000006d6d6d6d\n\t};"),
              std::string::npos);
}

} // namespace
