/*
 * Checks detect_encoding against full, partial and misplaced marks and against files shorter than
 * a mark. It also checks that the function reads no further than three bytes, and that the name
 * table and the mark-length table agree index by index.
 */
#include "codegen/text_encoding.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using codegen::bom_length;
using codegen::detect_encoding;
using codegen::encoding_names;

struct encoding_case {
    const char* what;
    unsigned char first[4]; // the read buffer: its first 8 bytes are cleared before the read
    int encoding;
};

TEST(detect_encoding, marks_and_short_files) {
    // Array members left out of an initializer are zero, as in a cleared read buffer. So the
    // two-byte file EF BB reads 00 as its third byte and gives ANSI. FF FE 00 00 cannot be told
    // apart from UTF-16LE, because only two bytes decide those marks.
    const encoding_case cases[] = {
        {"empty file", {}, 0},
        {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'a'}, 1},
        {"UTF-8 mark alone", {0xEF, 0xBB, 0xBF}, 1},
        {"EF BB then another byte", {0xEF, 0xBB, 0xBE, 'a'}, 0},
        {"EF BB then BF one byte late", {0xEF, 0xBB, 'x', 0xBF}, 0},
        {"two-byte file EF BB", {0xEF, 0xBB}, 0},
        {"BB BF without EF", {'x', 0xBB, 0xBF}, 0},
        {"UTF-16LE mark", {0xFF, 0xFE, 'a', 0}, 2},
        {"two-byte file FF FE", {0xFF, 0xFE}, 2},
        {"UTF-32LE mark reads as UTF-16LE", {0xFF, 0xFE, 0, 0}, 2},
        {"UTF-16BE mark", {0xFE, 0xFF, 0, 'a'}, 3},
        {"two-byte file FE FF", {0xFE, 0xFF}, 3},
        {"one byte FF", {0xFF}, 0},
        {"one byte FE", {0xFE}, 0},
        {"one byte EF", {0xEF}, 0},
        {"FE FE", {0xFE, 0xFE}, 0},
        {"FF FF", {0xFF, 0xFF}, 0},
        {"UTF-32BE mark", {0, 0, 0xFE, 0xFF}, 0},
        {"mark not at the start", {'a', 0xEF, 0xBB, 0xBF}, 0},
        {"plain text", {'<', 'h', 't', 'm'}, 0},
    };
    for (const encoding_case& c : cases) {
        EXPECT_EQ(detect_encoding(c.first), c.encoding) << c.what;
    }
}

TEST(detect_encoding, reads_no_more_than_three_bytes) {
    // A three-byte block at the very end of a heap allocation: the address
    // sanitizer catches a read past it.
    const unsigned char mark[3] = {0xEF, 0xBB, 0xBF};
    unsigned char* block = new unsigned char[3];
    std::memcpy(block, mark, 3);
    // EF BB is the only start that makes the function read a third byte, so this is its deepest
    // read.
    EXPECT_EQ(detect_encoding(block), 1);
    delete[] block;
}

TEST(encoding_tables, names_and_mark_lengths) {
    const struct {
        const char* name;
        std::uint32_t bom;
    } expected[4] = {
        {"TXT_ENCODING_ANSI", 0},
        {"TXT_ENCODING_UTF8", 3},
        {"TXT_ENCODING_UTF16LE", 2},
        {"TXT_ENCODING_UTF16BE", 2},
    };
    // Both tables are indexed by the same encoding value, so a reordering of either table fails
    // here at that index.
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(encoding_names[i], expected[i].name) << i;
        EXPECT_EQ(bom_length(i), expected[i].bom) << i;
    }
}

} // namespace
