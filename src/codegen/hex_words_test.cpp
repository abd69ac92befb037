/*
 * Tests the hex word helpers by storing their digits into char buffers and comparing the text.
 * Every nibble from 0 to f appears in both byte orders. The test also checks that store_hex_word
 * writes exactly eight bytes, and builds the 0x-prefixed text of an 8-byte group the way the data
 * arrays do.
 */
#include "codegen/hex_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using codegen::hex_word_be;
using codegen::hex_word_le;
using codegen::store_hex_word;

// The buffer has no terminator, so the string is built with an explicit length of 8.
std::string digits(codegen::hex_word word) {
    char out[8];
    store_hex_word(out, word);
    return std::string(out, 8);
}

TEST(hex_word, digits_of_four_bytes) {
    struct hex_case {
        unsigned char bytes[4];
        const char* le;
        const char* be;
    };
    const hex_case cases[] = {
        {{0x0A, 0x1B, 0x2C, 0x3D}, "3d2c1b0a", "0a1b2c3d"},
        {{0x4E, 0x5F, 0x6A, 0x7B}, "7b6a5f4e", "4e5f6a7b"},
        {{0x01, 0x23, 0x45, 0x67}, "67452301", "01234567"},
        {{0x89, 0xAB, 0xCD, 0xEF}, "efcdab89", "89abcdef"},
        {{0x00, 0x00, 0x00, 0x00}, "00000000", "00000000"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "ffffffff", "ffffffff"},
        {{0x09, 0x0A, 0x90, 0xA0}, "a0900a09", "090a90a0"},
        {{0x00, 0x00, 0x00, 0x01}, "01000000", "00000001"},
    };
    for (const hex_case& c : cases) {
        EXPECT_EQ(digits(hex_word_le(c.bytes)), c.le);
        EXPECT_EQ(digits(hex_word_be(c.bytes)), c.be);
    }
}

TEST(hex_word, store_writes_exactly_eight_characters) {
    const unsigned char bytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // The '#' on either side of the stored digits shows any write before out + 1 or past the
    // eighth digit.
    char out[] = "##########";
    store_hex_word(out + 1, hex_word_be(bytes));
    EXPECT_STREQ(out, "#deadbeef#");
}

// The 64-bit value text of one 8-byte group, as the data arrays write it.
std::string value_text(const unsigned char* group, bool big_endian) {
    // 18 bytes hold "0x" and sixteen digits with no terminator; the two stores below fill
    // everything after the prefix.
    char out[18] = {'0', 'x'};
    if (big_endian) {
        store_hex_word(out + 2, hex_word_be(group));
        store_hex_word(out + 10, hex_word_be(group + 4));
    } else {
        // In little-endian order the high half of the value is bytes 4 to 7, so they come first:
        // the group 0A..7B gives 7b6a5f4e, then 3d2c1b0a.
        store_hex_word(out + 2, hex_word_le(group + 4));
        store_hex_word(out + 10, hex_word_le(group));
    }
    return std::string(out, 18);
}

TEST(hex_word, value_text_in_both_byte_orders) {
    const unsigned char group[8] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x6A, 0x7B};
    EXPECT_EQ(value_text(group, false), "0x7b6a5f4e3d2c1b0a");
    EXPECT_EQ(value_text(group, true), "0x0a1b2c3d4e5f6a7b");

    // The ninth byte of a file, completed with zeros: lowest byte of the
    // little-endian value, highest of the big-endian one.
    const unsigned char last[8] = {0x5A, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(value_text(last, false), "0x000000000000005a");
    EXPECT_EQ(value_text(last, true), "0x5a00000000000000");
}

} // namespace
