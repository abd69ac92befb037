// Sources that change while the tool reads them: a file that grows, or is
// rewritten between two of its blocks, would be embedded torn. After the
// last block the tool checks the file is as it was when it was opened.
#include <gtest/gtest.h>

#include <fstream>

#include "support/data_object.h"
#include "support/harness.h"
#include "support/object_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t block = 2u << 20;

// The victim's handle, and what to do to the file after its first read.
sys::handle victim = sys::invalid_handle;
int victim_reads = 0;
void (*after_first_read)() = nullptr;

sys::handle tracking_create(const char16_t* n, std::uint32_t a, std::uint32_t d, std::uint32_t f) {
    sys::handle h = sys::native_api().create_file(n, a, d, f);
    if (std::u16string(n) == u"victim.bin") {
        victim = h;
        victim_reads = 0;
    } else if (h == victim) {
        victim = sys::invalid_handle;
    }
    return h;
}

bool changing_read(sys::handle h, void* buf, std::uint32_t n, std::uint32_t* done) {
    bool ok = sys::native_api().read_file(h, buf, n, done);
    if (h == victim && ++victim_reads == 1) after_first_read();
    return ok;
}

void append_ten_bytes() {
    std::ofstream("victim.bin", std::ios::binary | std::ios::app) << "0123456789";
}

void cut_to_1000_bytes() {
    fs::resize_file("victim.bin", 1000);
}

// The same size, other bytes, a later time: a file saved again.
void rewrite_whole() {
    std::string bytes = test::read_file("victim.bin");
    for (char& c : bytes)
        c = static_cast<char>(c ^ 0x5A);
    test::write_file("victim.bin", bytes);
    test::set_mtime("victim.bin", 1700000000);
}

struct change {
    const char* name;
    std::size_t size;
    void (*act)();
};

class changed_while_read : public testing::TestWithParam<change> {};

TEST_P(changed_while_read, is_reported_and_the_pair_stays_whole) {
    test::run_in r;
    test::write_file(r.dir / "victim.bin", test::random_bytes(GetParam().size, 12));
    test::set_mtime(r.dir / "victim.bin", 1600000000);
    test::write_file(r.dir / "z_after.txt", "after");
    test::scoped_api api;
    victim = sys::invalid_handle;
    after_first_read = GetParam().act;
    api->create_file = tracking_create;
    api->read_file = changing_read;
    r.go({"-q", "out.cpp", "victim.bin", "z_after.txt"});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_EQ(r.result.out, "source changed while reading [victim.bin]\n\n[FAILED]\n\n");
    // The array is closed and its record written; the next file follows.
    EXPECT_NE(r.cpp.find("\n\t};\n\n\tnamespace ko_res_path { static const char z_after_txt[] = "
                         "\"/z_after.txt\"; }\n"
                         "\tconst uint64_t z_after_txt[1] =\n"),
              std::string::npos);
    EXPECT_NE(r.cpp.find("const ko_resource victim_bin ="), std::string::npos);
    EXPECT_NE(r.cpp.find("const ko_resource z_after_txt ="), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    changing_sources, changed_while_read,
    testing::Values(change{"grew_in_its_last_block", 3000, append_ten_bytes},
                    change{"grew_after_its_first_block", block + 3000, append_ten_bytes},
                    // The first read took it whole; one more read finds more.
                    change{"grew_after_a_whole_block", block, append_ten_bytes},
                    change{"rewritten_between_blocks", block + 3000, rewrite_whole},
                    change{"shrank_after_its_first_block", block + 3000, cut_to_1000_bytes}),
    [](const testing::TestParamInfo<change>& i) { return i.param.name; });

// In an object an array is as long as DST.cpp declares it, also when its
// file shrank while it was read: what its record's size covers and the
// file no longer held is zeros, as in the text's array, and the next array
// stands behind it.
TEST(changing_sources, a_file_that_shrinks_keeps_its_declared_length_in_the_object) {
    test::run_in r;
    const std::string bytes = test::random_bytes(block + 3000, 13);
    test::write_file(r.dir / "victim.bin", bytes);
    test::write_file(r.dir / "z_after.txt", "after");
    test::scoped_api api;
    victim = sys::invalid_handle;
    after_first_read = cut_to_1000_bytes;
    api->create_file = tracking_create;
    api->read_file = changing_read;
    r.go({"--data-object=elf64-x86-64", "-q", "out.cpp", "victim.bin", "z_after.txt"});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_EQ(r.result.out, "source changed while reading [victim.bin]\n\n[FAILED]\n\n");
    EXPECT_NE(r.cpp.find("\textern \"C\" const uint64_t vorlen_out_victim_bin[262519];\n"),
              std::string::npos);
    test::object_file o = test::read_object(test::read_file(r.dir / "out.o"));
    ASSERT_EQ(o.error, "");
    std::string read = bytes.substr(0, block) + std::string(3000, '\0');
    EXPECT_EQ(o.section(".rodata")->bytes,
              test::expected_section(
                  {{"vorlen_out_victim_bin", read}, {"vorlen_out_z_after_txt", "after"}}));
    ASSERT_NE(o.symbol("vorlen_out_victim_bin"), nullptr);
    EXPECT_EQ(o.symbol("vorlen_out_victim_bin")->size, 262519u * 8);
}

// A file whose size says 0 but that has content, as the files of /proc:
// its bytes cannot be embedded by its size, and the run says so.
TEST(changing_sources, a_file_with_more_bytes_than_its_size_is_reported) {
    if (!fs::exists("/proc/cpuinfo")) GTEST_SKIP() << "no /proc/cpuinfo on this system";
    test::run_in r;
    r.go({"-q", "out.cpp", "/proc/cpuinfo"});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_EQ(r.result.out, "source changed while reading [/proc/cpuinfo]\n\n[FAILED]\n\n");
}

} // namespace
