// One file becomes a data array, a record, an index entry and a declaration:
// the value layout, byte orders, block boundaries, byte order marks, the
// skip list, names and every way the step can fail.
//
// Longer than 300 lines: one step of the run with every way it can fail, each a
// short case on a small fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// The text between the opening and the closing of a data array.
std::string values_of(const std::string& cpp, const std::string& name) {
    // The value text starts 7 characters after the declaration, past "=\n\t{\n\t\t", and ends at
    // "\n\t};\n\n", so "0x..., 0x..." comes back without its indentation; a missing array gives a
    // marker string that shows up in the failed comparison.
    std::string open = "\tconst uint64_t " + name + "[";
    std::size_t at = cpp.find(open);
    if (at == std::string::npos) return "<no array " + name + ">";
    at = cpp.find("=\n\t{\n\t\t", at) + 7;
    std::size_t end = cpp.find("\n\t};\n\n", at);
    return cpp.substr(at, end - at);
}

// For "n_bin[2]" this gives "2"; an empty string means no such array was declared.
std::string declared_count(const std::string& cpp, const std::string& name) {
    std::string open = "\tconst uint64_t " + name + "[";
    std::size_t at = cpp.find(open);
    if (at == std::string::npos) return "";
    at += open.size();
    return cpp.substr(at, cpp.find(']', at) - at);
}

using test::run_in;

// An empty file still declares one value, all zero, and its record gives the ANSI encoding with
// size, text size and units all 0.
TEST(emitter, an_empty_file_has_one_zero_value_and_sizes_of_zero) {
    run_in r;
    test::write_file(r.dir / "empty.txt", "");
    r.go({"-q", "out.cpp", "empty.txt"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_NE(r.cpp.find("\tconst uint64_t empty_txt[1] =\n\t{\n\t\t0x0000000000000000\n\t};\n\n"),
              std::string::npos)
        << r.cpp;
    EXPECT_NE(r.cpp.find("\t\tTXT_ENCODING_ANSI,\n\t\t0,\n\t\t0,\n\t\t0,\n"), std::string::npos);
}

// Nine bytes take two values. By default the first byte is the lowest of its value, so 0A..7B read
// backwards as 0x7b6a5f4e3d2c1b0a and 0x99 sits at the bottom of the second. With -b the first
// byte is the highest, so 0x99 comes out as 0x9900000000000000.
TEST(emitter, nine_bytes_in_both_byte_orders) {
    run_in le, be;
    test::write_file(le.dir / "n.bin", "\x0A\x1B\x2C\x3D\x4E\x5F\x6A\x7B\x99");
    test::write_file(be.dir / "n.bin", "\x0A\x1B\x2C\x3D\x4E\x5F\x6A\x7B\x99");
    le.go({"-q", "out.cpp", "n.bin"});
    be.go({"-q", "-b", "out.cpp", "n.bin"});
    EXPECT_EQ(declared_count(le.cpp, "n_bin"), "2");
    EXPECT_EQ(values_of(le.cpp, "n_bin"), "0x7b6a5f4e3d2c1b0a, 0x0000000000000099");
    EXPECT_EQ(values_of(be.cpp, "n_bin"), "0x0a1b2c3d4e5f6a7b, 0x9900000000000000");
}

// Number of values on each line of an array's text.
std::vector<std::size_t> line_lengths(const std::string& values) {
    // Counts the "0x" prefixes on each line, one per value.
    std::vector<std::size_t> lines;
    std::istringstream in(values);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t n = 0;
        for (std::size_t at = line.find("0x"); at != std::string::npos;
             at = line.find("0x", at + 2))
            ++n;
        lines.push_back(n);
    }
    return lines;
}

// 3200 bytes are exactly 400 values and so one line. 3208 bytes are 401 values, so the 401st
// starts a second line after ",\n\t\t", and no line ends with a space before its break.
TEST(emitter, four_hundred_values_a_line) {
    run_in r;
    test::write_file(r.dir / "a.bin", std::string(3200, 'a'));
    test::write_file(r.dir / "b.bin", std::string(3208, 'b'));
    r.go({"-q", "out.cpp", "a.bin", "b.bin"});
    EXPECT_EQ(line_lengths(values_of(r.cpp, "a_bin")), std::vector<std::size_t>{400});
    std::string b = values_of(r.cpp, "b_bin");
    EXPECT_EQ(line_lengths(b), (std::vector<std::size_t>{400, 1}));
    EXPECT_NE(b.find("0x6262626262626262,\n\t\t0x6262626262626262"), std::string::npos);
    EXPECT_EQ(b.find(", \n"), std::string::npos);
}

TEST(emitter, the_line_count_restarts_with_every_block) {
    run_in r;
    // 2 MiB plus 4000 bytes: the first block has 262144 values, which is 655 lines of 400 plus 144
    // more. The second block has 500 values. Its count starts again at 0 and the text goes on
    // after ", ", so its first 400 share the 144's line, making 544, and its last 100 make a line
    // of their own. That is 262644 values in all.
    std::string bytes = test::random_bytes(2 * 1024 * 1024 + 4000, 7);
    test::write_file(r.dir / "big.bin", bytes);
    r.go({"-q", "out.cpp", "big.bin"});
    ASSERT_EQ(r.result.exit_code, 0);
    std::string values = values_of(r.cpp, "big_bin");
    std::vector<std::size_t> expected(655, 400);
    expected.push_back(544); // the first block's last 144 and the second's first 400
    expected.push_back(100);
    EXPECT_EQ(line_lengths(values), expected);
    // The values across the block boundary are separated like any others.
    EXPECT_EQ(values.find(",,"), std::string::npos);
    EXPECT_EQ(values.find("  "), std::string::npos);
    EXPECT_EQ(declared_count(r.cpp, "big_bin"), "262644");
}

// The value text of bytes as the layout rules make it, one value at a time:
// little-endian words, ", " between values, ",\n\t\t" after every 400th
// value of a 2 MiB block when another value of that block follows.
std::string expected_values(const std::string& bytes) {
    // 2 MiB / 8 is 262144 values a block. At the first value of a block in_block is 0, so the
    // separator there is ", " rather than a line break. A short last word is padded with zeros in
    // its high bytes. digits holds "0x", 16 hex digits and the terminator.
    constexpr std::size_t block_values = (2u << 20) / 8;
    std::string text;
    std::size_t values = (bytes.size() + 7) / 8;
    for (std::size_t v = 0; v < values; ++v) {
        std::size_t in_block = v % block_values;
        if (v > 0) text += in_block != 0 && in_block % 400 == 0 ? ",\n\t\t" : ", ";
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8 && v * 8 + i < bytes.size(); ++i)
            word |= std::uint64_t{static_cast<unsigned char>(bytes[v * 8 + i])} << (8 * i);
        char digits[19];
        std::snprintf(digits, sizeof digits, "0x%016llx", static_cast<unsigned long long>(word));
        text += digits;
    }
    return text;
}

// A block's text leaves in several writes; the text is the same whatever
// the point where one write ends and the next begins.
TEST(emitter, value_text_is_continuous_wherever_a_block_is_written_out) {
    // The sizes sit on and either side of multiples of 128000 bytes (40 full lines of 3200 bytes)
    // and of the 2 MiB block, plus one size of a single byte past it.
    const std::size_t sizes[] = {
        127999, 128000, 128001, 128008, 256000, 256007, 3 * 128000 + 3200, 2u << 20, (2u << 20) + 1,
    };
    for (std::size_t size : sizes) {
        run_in r;
        // Seeding with the size gives each case its own bytes.
        std::string bytes = test::random_bytes(size, static_cast<std::uint32_t>(size));
        test::write_file(r.dir / "v.bin", bytes);
        r.go({"-q", "out.cpp", "v.bin"});
        ASSERT_EQ(r.result.exit_code, 0) << size;
        // EXPECT_TRUE with == keeps a mismatch from printing both texts, which run to megabytes.
        EXPECT_TRUE(values_of(r.cpp, "v_bin") == expected_values(bytes)) << "size " << size;
    }
}

TEST(emitter, byte_order_marks_set_encoding_offset_and_text_sizes) {
    // The fields of each row follow the record's order: the encoding, then size, text and units,
    // then the offset past the mark added to the data pointer.
    struct row {
        std::string bytes;
        const char* encoding;
        unsigned bom, size, text, units;
    } rows[] = {
        {"\xEF\xBB\xBFhello", "TXT_ENCODING_UTF8", 3, 8, 5, 2},
        {std::string("\xFF\xFEh\0", 4), "TXT_ENCODING_UTF16LE", 2, 4, 2, 1},
        {std::string("\xFF\xFE\0\0", 4), "TXT_ENCODING_UTF16LE", 2, 4, 2, 1},
        {"\xFE\xFF", "TXT_ENCODING_UTF16BE", 2, 2, 0, 0},
        {"\xEF\xBB", "TXT_ENCODING_ANSI", 0, 2, 2, 1},
        {"\xEF\xBBx", "TXT_ENCODING_ANSI", 0, 3, 3, 1},
    };
    for (const row& w : rows) {
        run_in r;
        test::write_file(r.dir / "t.txt", w.bytes);
        r.go({"-q", "out.cpp", "t.txt"});
        // The expected text runs from the encoding to the data pointer advanced past the mark.
        std::string expected = std::string("\t\t") + w.encoding + ",\n\t\t" +
                               std::to_string(w.size) + ",\n\t\t" + std::to_string(w.text) +
                               ",\n\t\t" + std::to_string(w.units) +
                               ",\n\t\treinterpret_cast<const char *>(ko_res_data::t_txt),\n"
                               "\t\treinterpret_cast<const char *>(ko_res_data::t_txt) + " +
                               std::to_string(w.bom) + ",\n";
        EXPECT_NE(r.cpp.find(expected), std::string::npos) << w.encoding << "\n" << r.cpp;
    }
}

TEST(emitter, editor_and_resource_compiler_leftovers_are_skipped_silently) {
    run_in r;
    // resource.h, resource1.h, .DS_Store and the .rc and .aps names are matched exactly and by
    // case. Resource.h, APP.RC, x.DS_Store and resource.hh are all kept.
    for (const char* n : {"resource.h", "resource1.h", "app.rc", "app.aps", ".DS_Store",
                          "Resource.h", "APP.RC", "x.DS_Store", "resource.hh"})
        test::write_file(r.dir / "w" / n, "x");
    // The run is not quiet, so each embedded file is listed as " w/name"; a skipped one has no
    // listing line and no array.
    r.go({"out.cpp", "w"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    for (const char* skipped :
         {"w/resource.h\n", "w/resource1.h\n", "w/app.rc\n", "w/app.aps\n", "w/.DS_Store\n"})
        EXPECT_EQ(r.result.out.find(std::string(" ") + skipped), std::string::npos) << skipped;
    for (const char* kept : {"w/Resource.h\n", "w/APP.RC\n", "w/x.DS_Store\n", "w/resource.hh\n"})
        EXPECT_NE(r.result.out.find(std::string(" ") + kept), std::string::npos) << kept;
    EXPECT_EQ(r.cpp.find("w_app_rc"), std::string::npos);
    EXPECT_NE(r.cpp.find("w_APP_RC"), std::string::npos);
}

// With -f the record takes only the last segment, "_1_png", with an underscore before the leading
// digit. The data array keeps the whole flattened path, www_img_1_png. The record is nested in its
// namespaces, so the index refers to ::ko_res::www::img::_1_png and the header declares
// app_min_js.
TEST(emitter, flat_labels_take_the_last_segment) {
    run_in r;
    test::write_file(r.dir / "www/img/1.png", "p");
    test::write_file(r.dir / "www/js/app.min.js", "j");
    r.go({"-q", "-f", "out.cpp", "www"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_NE(r.cpp.find("\tconst uint64_t www_img_1_png[1] ="), std::string::npos);
    EXPECT_NE(r.cpp.find("\t\t\tconst ko_resource _1_png =\n"), std::string::npos);
    EXPECT_NE(r.cpp.find("\t\t\t\treinterpret_cast<const char *>(ko_res_data::www_img_1_png),\n"
                         "\t\t\t\treinterpret_cast<const char *>(ko_res_data::www_img_1_png) + 0,"),
              std::string::npos);
    EXPECT_NE(r.cpp.find("&::ko_res::www::img::_1_png,"), std::string::npos);
    EXPECT_NE(r.h.find("extern const ko_resource app_min_js;"), std::string::npos);
}

TEST(emitter, latin1_names_are_escaped_in_their_literals) {
    run_in r;
    // The UTF-8 é becomes the Latin-1 byte E9, written as the octal escape \351 in both the narrow
    // path literal and the wide name literal, while the identifier replaces it with '_'.
    test::write_file(r.dir / "caf\xC3\xA9.css", "c");
    r.go({"-q", "out.cpp", "caf\xC3\xA9.css"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_NE(r.cpp.find("\tnamespace ko_res_path { static const char caf__css[] = "
                         "\"/caf\\351.css\"; }\n\tconst uint64_t caf__css[1] ="),
              std::string::npos)
        << r.cpp;
    EXPECT_NE(r.cpp.find("\tconst ko_resource caf__css =\n\t{\n\t\tL\"caf\\351.css\",\n"),
              std::string::npos)
        << r.cpp;
}

TEST(emitter, quotes_and_backslashes_in_a_path_keep_their_value) {
    run_in r;
    // On this system a backslash is part of the file's name; the tool takes
    // it as a separator, so the file name is what follows it.
    test::write_file(r.dir / "a\"b\\c.txt", "q");
    r.go({"-q", "out.cpp", "a\"b\\c.txt"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    // The quote and the backslash are escaped in the path literal, and both become '_' in the
    // identifier.
    EXPECT_NE(r.cpp.find("\tnamespace ko_res_path { static const char a_b_c_txt[] = "
                         "\"/a\\\"b\\\\c.txt\"; }\n"),
              std::string::npos)
        << r.cpp;
    // The record's offsets point into "/a\"b\\c.txt": 1 is just past the slash and 5 is just past
    // the backslash, where "c.txt" starts.
    EXPECT_NE(r.cpp.find("\tconst ko_resource a_b_c_txt =\n\t{\n"
                         "\t\tL\"c.txt\",\n"
                         "\t\tko_res_data::ko_res_path::a_b_c_txt,\n"
                         "\t\tko_res_data::ko_res_path::a_b_c_txt + 1,\n"
                         "\t\tko_res_data::ko_res_path::a_b_c_txt + 1,\n"
                         "\t\tko_res_data::ko_res_path::a_b_c_txt + 5,\n"),
              std::string::npos)
        << r.cpp;
}

TEST(emitter, a_name_beyond_latin1_fails_with_the_filter_message) {
    run_in r;
    // This character has no Latin-1 form, so the name step fails. The run ends with code 2, but
    // ok.txt after it is still embedded.
    test::write_file(r.dir / "\xE6\x97\xA5.txt", "x"); // U+65E5
    test::write_file(r.dir / "ok.txt", "x");
    r.go({"out.cpp", "\xE6\x97\xA5.txt", "ok.txt"});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_NE(r.result.out.find("failed to prepare flat_name to filter allowed names and "
                                "extensions [\xE6\x97\xA5.txt]\n"),
              std::string::npos)
        << r.result.out;
    EXPECT_NE(r.cpp.find("const ko_resource ok_txt ="), std::string::npos);
}

TEST(emitter, a_directory_beyond_latin1_fails_its_name_step) {
    run_in r;
    // The failure comes from the directory's namespace name, yet y.txt beside it keeps its index
    // entry under ::ko_res::w.
    test::write_file(r.dir / "w/\xE6\x97\xA5/x.txt", "x");
    test::write_file(r.dir / "w/y.txt", "y");
    r.go({"-q", "out.cpp", "w"});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_NE(r.result.out.find("failed to prepare name of nested namespace [\xE6\x97\xA5]\n"),
              std::string::npos)
        << r.result.out;
    // The rest of the tree is whole and balanced.
    EXPECT_NE(r.cpp.find("&::ko_res::w::w_y_txt,"), std::string::npos) << r.cpp;
}

// System calls that fail while a file is embedded.
struct fault {
    // name labels the test case, install puts the failing call into the table, and message is the
    // text the run must print.
    const char* name;
    void (*install)(sys::api_table&);
    std::string message;
};

// A global, as the replaced calls are captureless lambdas that convert to function pointers and so
// cannot capture it.
sys::handle opened_source = sys::invalid_handle;

bool is_source(sys::handle h) {
    return h == opened_source;
}

void track_source(sys::api_table& t) {
    t.create_file = [](const char16_t* n, std::uint32_t a, std::uint32_t d,
                       std::uint32_t f) -> sys::handle {
        // Opens through the real table, so only the handle is noted and the open itself is left
        // unchanged.
        sys::handle h = sys::native_api().create_file(n, a, d, f);
        // Handles are reused: only the victim's open marks one.
        if (std::u16string(n) == u"victim.bin")
            opened_source = h;
        else if (h == opened_source)
            opened_source = sys::invalid_handle;
        return h;
    };
}

// A disk that is full for the value text of bytes 'v' (a file of "vvvv..."
// starts its values with 0x7676).
bool refuse_values_of_v(sys::handle h, const void* d, std::uint32_t n, std::uint32_t* done) {
    // Only writes longer than 8 bytes that start with "0x7676" fail, the value text of 'v' bytes;
    // every other write goes through.
    if (n > 8 && std::memcmp(d, "0x7676", 6) == 0) {
        sys::api().set_last_error(sys::error_disk_full);
        *done = 0;
        return false;
    }
    return sys::native_api().write_file(h, d, n, done);
}

class emitter_faults : public testing::TestWithParam<fault> {};

TEST_P(emitter_faults, print_their_message_and_fail_the_run) {
    run_in r;
    test::write_file(r.dir / "victim.bin", std::string(100, 'v'));
    test::write_file(r.dir / "after.bin", "a");
    test::scoped_api api;
    // Cleared for every case, because the global outlives each test.
    opened_source = sys::invalid_handle;
    track_source(*api);
    GetParam().install(*api);
    r.go({"-q", "out.cpp", "victim.bin", "after.bin"});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_NE(r.result.out.find(GetParam().message), std::string::npos) << r.result.out;
    // The next file is embedded as usual.
    EXPECT_NE(r.cpp.find("const ko_resource after_bin ="), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    emitter, emitter_faults,
    testing::Values(fault{"size",
                          [](sys::api_table& t) {
                              // Only the victim's handle is denied its size; staging and output
                              // files go on as usual.
                              t.get_file_size = [](sys::handle h, std::int64_t* s) {
                                  if (!is_source(h)) return sys::native_api().get_file_size(h, s);
                                  sys::api().set_last_error(sys::error_access_denied);
                                  return false;
                              };
                          },
                          "failed to get file size of h_src\n"},
                    fault{"too_large",
                          [](sys::api_table& t) {
                              t.get_file_size = [](sys::handle h, std::int64_t* s) {
                                  bool ok = sys::native_api().get_file_size(h, s);
                                  // A real size read, then 0xFFFFFFFF reported for the victim
                                  // alone.
                                  if (is_source(h)) *s = 0xFFFFFFFFll;
                                  return ok;
                              };
                          },
                          "file too large to embed [victim.bin]\n"},
                    fault{"first_read",
                          [](sys::api_table& t) {
                              t.read_file = [](sys::handle h, void* b, std::uint32_t n,
                                               std::uint32_t* d) {
                                  if (!is_source(h)) return sys::native_api().read_file(h, b, n, d);
                                  sys::api().set_last_error(sys::error_read_fault);
                                  return false;
                              };
                          },
                          "cannot read h_src\n"},
                    fault{"shrank",
                          [](sys::api_table& t) {
                              t.read_file = [](sys::handle h, void* b, std::uint32_t n,
                                               std::uint32_t* d) {
                                  bool ok = sys::native_api().read_file(h, b, n, d);
                                  // Every victim read is cut to 40 bytes, so it yields less than
                                  // the 100 bytes its size promised.
                                  if (is_source(h) && *d > 40) *d = 40;
                                  return ok;
                              };
                          },
                          "source changed while reading [victim.bin]\n"}),
    [](const testing::TestParamInfo<fault>& i) { return i.param.name; });

// The message of a failed data write shows the text that was to be
// written, and only that: not what longer text an earlier file left
// behind it in the buffer.
TEST(emitter, a_failed_data_write_shows_only_its_own_text) {
    run_in r;
    // The first file's 500 values of 'L' (0x4c) leave a long text in out_buf. The second's 16
    // bytes make two values of 0x76, the only write that fails, and the message must stop after
    // them.
    test::write_file(r.dir / "a_long.bin", std::string(4000, 'L'));
    test::write_file(r.dir / "b_short.bin", std::string(16, 'v'));
    test::scoped_api api;
    api->write_file = refuse_values_of_v;
    r.go({"-q", "out.cpp", "a_long.bin", "b_short.bin"});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_NE(r.result.out.find("failed to write data [0x7676767676767676, 0x7676767676767676]\n"),
              std::string::npos)
        << r.result.out.substr(0, 400);
}

TEST(emitter, a_source_that_cannot_be_opened) {
    run_in r;
    // A missing file fails at opening with system code 2.
    r.go({"-q", "out.cpp", "missing.txt"});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_NE(r.result.out.find("h_dir(missing.txt) failed: 2\n"), std::string::npos);

    run_in d;
    test::write_file(d.dir / "locked.txt", "x");
    test::scoped_api api;
    // Opening locked.txt fails with a sharing violation (32), which is reported through the shared
    // printer with the "open" caption before "cannot open SRC".
    api->create_file = [](const char16_t* n, std::uint32_t a, std::uint32_t disp,
                          std::uint32_t f) -> sys::handle {
        if (std::u16string(n) == u"locked.txt") {
            sys::api().set_last_error(sys::error_sharing_violation);
            return sys::invalid_handle;
        }
        return sys::native_api().create_file(n, a, disp, f);
    };
    d.go({"-q", "out.cpp", "locked.txt"});
    EXPECT_EQ(d.result.exit_code, 2);
    EXPECT_NE(d.result.out.find("open(locked.txt)\n   ^ERROR: 32, "), std::string::npos)
        << d.result.out;
    EXPECT_NE(d.result.out.find("cannot open SRC [locked.txt]\n"), std::string::npos);
}

TEST(emitter, the_runs_own_output_is_never_embedded) {
    run_in r;
    test::write_file(r.dir / "w/a.txt", "a");
    // The output goes inside the walked directory, so out.cpp and out.h must not be embedded. The
    // check reads w/out.cpp itself rather than r.cpp.
    r.go({"-q", "w/out.cpp", "w"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    std::string cpp = test::read_file(r.dir / "w/out.cpp");
    EXPECT_NE(cpp.find("w_a_txt"), std::string::npos);
    EXPECT_EQ(cpp.find("w_out_cpp"), std::string::npos);
    EXPECT_EQ(cpp.find("w_out_h"), std::string::npos);
}

} // namespace
