#include "codegen/value_text.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using codegen::value_text_kernel;

constexpr value_text_kernel all_kernels[] = {value_text_kernel::scalar, value_text_kernel::ssse3,
                                             value_text_kernel::avx2, value_text_kernel::neon};

std::vector<unsigned char> random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(gen());
    return bytes;
}

// The value text written out the slow and obvious way, one value at a time
// through the formatter.
std::string expected_text(const unsigned char* data, std::size_t groups, bool big_endian) {
    std::string text;
    for (std::size_t i = 0; i < groups; ++i) {
        std::uint64_t value = 0;
        for (int k = 0; k < 8; ++k) {
            int shift = big_endian ? 56 - 8 * k : 8 * k;
            value |= std::uint64_t{data[8 * i + k]} << shift;
        }
        char digits[32];
        std::snprintf(digits, sizeof digits, "0x%016" PRIx64, value);
        text += digits;
        bool line_full = (i + 1) % 400 == 0 && i + 1 < groups;
        text += line_full ? ",\n\t\t" : ", ";
    }
    return text;
}

// Empty when the texts are equal, else where they first differ and what
// stands there, so that a failure prints a line rather than megabytes.
std::string difference(const std::string& got, const std::string& want) {
    if (got == want) return "";
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    std::size_t from = at < 24 ? 0 : at - 24;
    return "differ at " + std::to_string(at) + " of " + std::to_string(want.size()) + ": got \"" +
           got.substr(from, 48) + "\", want \"" + want.substr(from, 48) + "\"";
}

// Runs one kernel over a copy of the groups placed `in_shift` bytes into an
// allocation of exactly their size plus the shift, writing `out_shift` bytes
// into an allocation of exactly the text's size plus the shift, so that a
// read or write past either end is a fault under the address sanitizer.
// Gives the text, or "<null>" when the kernel refused.
std::string run_kernel(value_text_kernel kernel, const unsigned char* data, std::size_t groups,
                       bool big_endian, std::size_t in_shift = 0, std::size_t out_shift = 0) {
    std::size_t in_size = groups * 8;
    std::unique_ptr<unsigned char[]> in(new unsigned char[in_shift + in_size + 1]);
    if (in_size > 0) std::memcpy(in.get() + in_shift, data, in_size);
    std::size_t length = codegen::value_text_length(groups);
    std::unique_ptr<char[]> out(new char[out_shift + length + 1]);
    char* begin = out.get() + out_shift;
    char* end = codegen::write_value_text_using(kernel, in.get() + in_shift, groups, big_endian,
                                                begin, begin + length);
    if (!end) return "<null>";
    EXPECT_EQ(static_cast<std::size_t>(end - begin), length);
    return std::string(begin, end);
}

TEST(value_text, length_counts_values_and_line_breaks) {
    EXPECT_EQ(codegen::value_text_length(0), 0u);
    EXPECT_EQ(codegen::value_text_length(1), 20u);
    EXPECT_EQ(codegen::value_text_length(400), 8000u);
    EXPECT_EQ(codegen::value_text_length(401), 8022u);
    EXPECT_EQ(codegen::value_text_length(800), 16002u);
    EXPECT_EQ(codegen::value_text_length(801), 16024u);
}

TEST(value_text, scalar_routine_matches_the_formatter) {
    auto bytes = random_bytes(8 * 1203, 1);
    for (bool big_endian : {false, true}) {
        for (std::size_t groups : {0, 1, 2, 7, 8, 9, 399, 400, 401, 799, 800, 801, 1203}) {
            EXPECT_EQ(
                difference(run_kernel(value_text_kernel::scalar, bytes.data(), groups, big_endian),
                           expected_text(bytes.data(), groups, big_endian)),
                "")
                << groups << " groups, big_endian " << big_endian;
        }
    }
}

TEST(value_text, known_group_in_both_byte_orders) {
    const unsigned char pair[16] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x6A, 0x7B,
                                    0xFF, 0x00, 0x80, 0x01, 0x10, 0xF0, 0x09, 0x90};
    // Eight times, so that the vector kernels take it in one step.
    unsigned char groups[128];
    std::string little, big;
    for (int i = 0; i < 8; ++i) {
        std::memcpy(groups + 16 * i, pair, 16);
        little += "0x7b6a5f4e3d2c1b0a, 0x9009f010018000ff, ";
        big += "0x0a1b2c3d4e5f6a7b, 0xff00800110f00990, ";
    }
    for (value_text_kernel k : all_kernels) {
        if (!codegen::value_text_kernel_available(k)) continue;
        SCOPED_TRACE(codegen::value_text_kernel_name(k));
        EXPECT_EQ(run_kernel(k, groups, 2, false), little.substr(0, 40));
        EXPECT_EQ(run_kernel(k, groups, 2, true), big.substr(0, 40));
        EXPECT_EQ(run_kernel(k, groups, 16, false), little);
        EXPECT_EQ(run_kernel(k, groups, 16, true), big);
    }
}

// Every count of groups up to past two full lines, so that a block's end
// falls on every position relative to the kernels' steps of 4 and 8 groups
// and to the 400-value lines, from every alignment of input and output.
TEST(value_text, vector_kernels_match_the_scalar_routine_for_every_count) {
    auto bytes = random_bytes(8 * 820, 2);
    int checked = 0;
    for (value_text_kernel k : all_kernels) {
        if (k == value_text_kernel::scalar || !codegen::value_text_kernel_available(k)) continue;
        SCOPED_TRACE(codegen::value_text_kernel_name(k));
        ++checked;
        for (bool big_endian : {false, true}) {
            for (std::size_t groups = 0; groups <= 820; ++groups) {
                std::size_t shift = groups % 32;
                std::string want =
                    run_kernel(value_text_kernel::scalar, bytes.data(), groups, big_endian);
                std::string got =
                    run_kernel(k, bytes.data(), groups, big_endian, shift, (groups * 7) % 32);
                ASSERT_EQ(difference(got, want), "")
                    << groups << " groups, big_endian " << big_endian;
            }
        }
    }
    if (checked == 0) GTEST_SKIP() << "no vector kernel on this build or processor";
}

TEST(value_text, vector_kernels_match_the_scalar_routine_at_every_alignment) {
    auto bytes = random_bytes(8 * 1000, 3);
    int checked = 0;
    for (value_text_kernel k : all_kernels) {
        if (k == value_text_kernel::scalar || !codegen::value_text_kernel_available(k)) continue;
        SCOPED_TRACE(codegen::value_text_kernel_name(k));
        ++checked;
        for (bool big_endian : {false, true}) {
            for (std::size_t groups : {13, 400, 1000}) {
                std::string want =
                    run_kernel(value_text_kernel::scalar, bytes.data(), groups, big_endian);
                for (std::size_t in_shift = 0; in_shift < 32; ++in_shift)
                    for (std::size_t out_shift = 0; out_shift < 32; out_shift += 3)
                        ASSERT_EQ(difference(run_kernel(k, bytes.data(), groups, big_endian,
                                                        in_shift, out_shift),
                                             want),
                                  "")
                            << groups << " groups, shifts " << in_shift << "/" << out_shift;
            }
        }
    }
    if (checked == 0) GTEST_SKIP() << "no vector kernel on this build or processor";
}

// Digits of every byte value in every position of a group: bytes that are
// all alike hide a digit taken from the wrong byte, random ones rarely
// check each nibble in each place.
TEST(value_text, vector_kernels_show_every_byte_value_in_every_position) {
    std::vector<unsigned char> bytes(8 * 256 * 8);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>((i / 8) * 8 + i % 8 + (i / 2048) * 37);
    int checked = 0;
    for (value_text_kernel k : all_kernels) {
        if (k == value_text_kernel::scalar || !codegen::value_text_kernel_available(k)) continue;
        SCOPED_TRACE(codegen::value_text_kernel_name(k));
        ++checked;
        for (bool big_endian : {false, true})
            EXPECT_EQ(difference(run_kernel(k, bytes.data(), bytes.size() / 8, big_endian),
                                 expected_text(bytes.data(), bytes.size() / 8, big_endian)),
                      "")
                << "big_endian " << big_endian;
    }
    if (checked == 0) GTEST_SKIP() << "no vector kernel on this build or processor";
}

// A file streamed in blocks the way the emitter does: each block's text
// with its own count of values per line, the last group completed with
// zero bytes and the last separator dropped. Block sizes and file sizes
// that do not divide evenly, every file size modulo 8.
std::string streamed(value_text_kernel kernel, const std::vector<unsigned char>& file,
                     std::size_t block, bool big_endian) {
    std::string text;
    std::vector<unsigned char> buf(block + 8);
    std::vector<char> out(codegen::value_text_length((block + 7) / 8));
    for (std::size_t at = 0; at < file.size(); at += block) {
        std::size_t count = std::min(block, file.size() - at);
        std::memcpy(buf.data(), file.data() + at, count);
        std::size_t padded = (count + 7) & ~std::size_t{7};
        std::memset(buf.data() + count, 0, padded - count);
        char* end = codegen::write_value_text_using(kernel, buf.data(), padded / 8, big_endian,
                                                    out.data(), out.data() + out.size());
        if (!end) return "<null>";
        text.append(out.data(), end);
    }
    if (!text.empty()) text.resize(text.size() - 2);
    return text;
}

TEST(value_text, vector_kernels_stream_blocks_like_the_scalar_routine) {
    auto file = random_bytes(3 * 8 * 400 + 8 * 37 + 7, 4);
    int checked = 0;
    for (value_text_kernel k : all_kernels) {
        if (k == value_text_kernel::scalar || !codegen::value_text_kernel_available(k)) continue;
        SCOPED_TRACE(codegen::value_text_kernel_name(k));
        ++checked;
        for (bool big_endian : {false, true}) {
            for (std::size_t size :
                 {file.size(), file.size() - 1, file.size() - 2, file.size() - 3, file.size() - 4,
                  file.size() - 5, file.size() - 6, file.size() - 7}) {
                std::vector<unsigned char> part(file.begin(), file.begin() + size);
                for (std::size_t block : {8 * 3, 8 * 401, 8 * 1000, 8 * 4096}) {
                    std::string want = streamed(value_text_kernel::scalar, part, block, big_endian);
                    ASSERT_EQ(difference(streamed(k, part, block, big_endian), want), "")
                        << size << " bytes in blocks of " << block;
                }
            }
        }
    }
    if (checked == 0) GTEST_SKIP() << "no vector kernel on this build or processor";
}

TEST(value_text, every_kernel_refuses_text_that_would_pass_the_end) {
    auto bytes = random_bytes(8 * 401, 5);
    std::vector<char> out(codegen::value_text_length(401));
    for (value_text_kernel k : all_kernels) {
        if (!codegen::value_text_kernel_available(k)) continue;
        SCOPED_TRACE(codegen::value_text_kernel_name(k));
        EXPECT_EQ(codegen::write_value_text_using(k, bytes.data(), 401, false, out.data(),
                                                  out.data() + out.size() - 1),
                  nullptr);
        EXPECT_EQ(codegen::write_value_text_using(k, bytes.data(), 401, false, out.data(),
                                                  out.data() + out.size()),
                  out.data() + out.size());
    }
}

TEST(value_text, the_chosen_kernel_is_the_fastest_available) {
    value_text_kernel chosen = codegen::chosen_value_text_kernel();
    EXPECT_TRUE(codegen::value_text_kernel_available(chosen));
    EXPECT_TRUE(codegen::value_text_kernel_available(value_text_kernel::scalar));
    if (codegen::value_text_kernel_available(value_text_kernel::neon))
        EXPECT_EQ(chosen, value_text_kernel::neon);
    else if (codegen::value_text_kernel_available(value_text_kernel::avx2))
        EXPECT_EQ(chosen, value_text_kernel::avx2);
    else if (codegen::value_text_kernel_available(value_text_kernel::ssse3))
        EXPECT_EQ(chosen, value_text_kernel::ssse3);
    else
        EXPECT_EQ(chosen, value_text_kernel::scalar);
}

TEST(value_text, write_value_text_gives_the_scalar_text) {
    auto bytes = random_bytes(8 * 803, 6);
    std::vector<char> out(codegen::value_text_length(803));
    for (bool big_endian : {false, true}) {
        char* end = codegen::write_value_text(bytes.data(), 803, big_endian, out.data(),
                                              out.data() + out.size());
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(difference(std::string(out.data(), end),
                             run_kernel(value_text_kernel::scalar, bytes.data(), 803, big_endian)),
                  "");
    }
}

} // namespace
