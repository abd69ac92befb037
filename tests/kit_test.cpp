// The consumer kit, <vorlen/ko_resource.h>: its lookups over sorted indexes,
// its compare function, and its enumerations against the names and media
// types the tool writes.
#include <vorlen/ko_resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codegen/content_type.h"
#include "codegen/text_encoding.h"
#include "support/consumer.h"
#include "support/harness.h"

namespace {

// A record with only what the lookups read: the path and the path below
// its top-level directory (the path minus `root_offset` bytes).
ko_resource record(const char* path_root, unsigned root_offset) {
    ko_resource r{};
    r.path_root_a = path_root;
    r.path_a = path_root + 1;
    r.path_top_a = r.path_a + root_offset;
    return r;
}

// An index sorted as ko_res::sort_all() sorts it.
std::vector<const ko_resource*> sorted_index(const std::vector<ko_resource>& records) {
    std::vector<const ko_resource*> index;
    for (const ko_resource& r : records)
        index.push_back(&r);
    qsort(index.data(), index.size(), sizeof index[0], ko_res_compare);
    return index;
}

TEST(kit, compare_orders_by_path_as_unsigned_bytes) {
    // Given out of order; bytes above 0x7F sort after every ASCII byte, and
    // a path before every longer path it begins.
    std::vector<ko_resource> records = {
        record("/w/caf\xE9.css", 2), record("/w/cafe.css", 2), record("/w/caf~", 2),
        record("/w/caf", 2),         record("/w/Caf", 2),      record("/w/caf/x", 2),
    };
    std::vector<const ko_resource*> index = sorted_index(records);
    std::vector<std::string> order;
    for (const ko_resource* r : index)
        order.push_back(r->path_a);
    EXPECT_EQ(order, (std::vector<std::string>{"w/Caf", "w/caf", "w/caf/x", "w/cafe.css", "w/caf~",
                                               "w/caf\xE9.css"}));
}

TEST(kit, finds_every_path_and_nothing_else) {
    std::vector<ko_resource> records = {
        record("/www/index.html", 4),      record("/www/css/site.css", 4),
        record("/www/css/site.css.gz", 4), record("/www/js/app.js", 4),
        record("/www/caf\xE9.css", 4),     record("/www/a", 4),
    };
    std::vector<const ko_resource*> index = sorted_index(records);
    for (const ko_resource& r : records) {
        EXPECT_EQ(ko_res_find(index.data(), index.size(), r.path_a), &r) << r.path_a;
        EXPECT_EQ(ko_res_find_top(index.data(), index.size(), r.path_top_a), &r) << r.path_a;
    }
    // Before the first, after the last, between two, a prefix of a path, a
    // path with more after it, the other member's form, empty and null.
    for (const char* missing :
         {"", "/", "www", "www/", "www/ a", "www/zzz", "www/css", "www/css/site.cs",
          "www/css/site.css/", "www/index.html ", "index.html", "\xFF"})
        EXPECT_EQ(ko_res_find(index.data(), index.size(), missing), nullptr) << missing;
    for (const char* missing : {"", "www/index.html", "css/site.cs", "js", "zz", "\xFF"})
        EXPECT_EQ(ko_res_find_top(index.data(), index.size(), missing), nullptr) << missing;
    EXPECT_EQ(ko_res_find(index.data(), index.size(), nullptr), nullptr);
    EXPECT_EQ(ko_res_find_top(index.data(), index.size(), nullptr), nullptr);
}

TEST(kit, lower_bound_gives_where_a_path_would_stand) {
    std::vector<ko_resource> records = {record("/a", 0), record("/c", 0), record("/e", 0)};
    std::vector<const ko_resource*> index = sorted_index(records);
    const ko_resource* const* all = index.data();
    struct row {
        const char* path;
        std::size_t at;
    } rows[] = {{"", 0}, {"a", 0}, {"b", 1}, {"c", 1}, {"d", 2}, {"e", 2}, {"f", 3}};
    for (const row& w : rows)
        EXPECT_EQ(ko_res_lower_bound(all, index.size(), w.path, &ko_resource::path_a), all + w.at)
            << w.path;
}

TEST(kit, joined_lookups_agree_with_the_whole_path) {
    // Looking "head" + "tail" up finds what looking up the joined text
    // finds, wherever the text is split, bytes above 0x7F included.
    std::vector<ko_resource> records = {
        record("/a", 0),        record("/a.b", 0),  record("/a.br", 0),    record("/a.br.gz", 0),
        record("/a.bs", 0),     record("/a.gz", 0), record("/a-b", 0),     record("/ab", 0),
        record("/a\xE9.gz", 0), record("/b", 0),    record("/a.b\xFF", 0),
    };
    std::vector<const ko_resource*> index = sorted_index(records);
    const ko_resource* const* all = index.data();
    for (std::string whole : {"", "a", "a.", "a.b", "a.br", "a.br.gz", "a.bq", "a.bz", "a.gz",
                              "a.g", "a-", "a\xE9.gz", "a\xE9", "b", "c", "a.b\xFF", "a.b\xFE"}) {
        const ko_resource* const* expected =
            ko_res_lower_bound(all, index.size(), whole.c_str(), &ko_resource::path_a);
        const ko_resource* found = ko_res_find(all, index.size(), whole.c_str());
        for (std::size_t split = 0; split <= whole.size(); ++split) {
            std::string head = whole.substr(0, split), tail = whole.substr(split);
            EXPECT_EQ(ko_res_lower_bound_joined(all, index.size(), head.c_str(), tail.c_str(),
                                                &ko_resource::path_a),
                      expected)
                << head << "|" << tail;
            EXPECT_EQ(ko_res_find_joined(all, index.size(), head.c_str(), tail.c_str(),
                                         &ko_resource::path_a),
                      found)
                << head << "|" << tail;
        }
    }
    EXPECT_EQ(ko_res_find_joined(all, index.size(), nullptr, ".gz", &ko_resource::path_a), nullptr);
}

TEST(kit, an_empty_index_finds_nothing) {
    // As generated for a directory without files: one null entry, length 0.
    const ko_resource* all[] = {nullptr};
    EXPECT_EQ(ko_res_find(all, 0, "x"), nullptr);
    EXPECT_EQ(ko_res_find_top(all, 0, ""), nullptr);
}

// What a consumer serves: the kit gives a file the tool embedded the media
// type its name calls for and the charset its byte order mark calls for.
// The kit's table is the one copy of the media types; the tool writes only
// the members' names.
TEST(kit, media_types_and_charsets_of_what_the_tool_writes) {
    ASSERT_EQ(HTTP_CONTENT_TYPE_COUNT, codegen::content_type_count);
    const struct {
        const char* name;
        const char* media_type;
    } files[] = {
        {"index.html", "text/html"},
        {"page.htm", "text/html"},
        {"css/site.css", "text/css"},
        {"js/app.js", "application/javascript"},
        {"data.json", "application/json"},
        {"fonts/a.woff2", "font/woff2"},
        {"img/photo.jpg", "image/jpeg"},
        {"img/logo.png", "image/png"},
        {"img/icon.svg", "image/svg+xml"},
        {"notes.txt", "text/plain"},
        {"main.cpp", "text/plain"},
        {"archive.gz", "application/x-gzip"},
        {"clip.ram,", "audio/vnd.rn-realaudio"},
        {"blob.xyz", "application/octet-stream"},
        {"Makefile", "application/octet-stream"},
    };
    ko_resource r{};
    for (const auto& f : files) {
        std::string name = f.name;
        r.content_type = static_cast<http_content_type>(codegen::detect_content_type(name.data()));
        EXPECT_STREQ(ko_res_media_type(r), f.media_type) << f.name;
    }
    // Every member has a media type of the form type/subtype.
    for (int i = 0; i < HTTP_CONTENT_TYPE_COUNT; ++i) {
        r.content_type = static_cast<http_content_type>(i);
        EXPECT_NE(std::strchr(ko_res_media_type(r), '/'), nullptr) << i;
    }
    r.content_type = HTTP_CONTENT_TYPE_COUNT;
    EXPECT_STREQ(ko_res_media_type(r), "application/octet-stream");

    ASSERT_EQ(TXT_ENCODING_COUNT, 4);
    const struct {
        const char* start;
        const char* charset;
    } texts[] = {
        {"plain text", nullptr},     {"\xEF\xBB\xBFtext", "utf-8"}, {"\xFF\xFEt\0", "utf-16"},
        {"\xFE\xFF\0t", "utf-16be"}, {"\xEF\xBBx", nullptr},
    };
    for (const auto& t : texts) {
        unsigned char first[8] = {};
        std::memcpy(first, t.start, std::min<std::size_t>(4, std::strlen(t.start) + 1));
        r.encoding = static_cast<txt_encoding>(codegen::detect_encoding(first));
        if (t.charset)
            EXPECT_STREQ(ko_res_charset(r), t.charset) << t.start;
        else
            EXPECT_EQ(ko_res_charset(r), nullptr) << t.start;
    }
    r.encoding = TXT_ENCODING_COUNT;
    EXPECT_EQ(ko_res_charset(r), nullptr);
}

TEST(kit, every_enumerator_the_tool_writes_has_its_value_warning_free_in_cxx17) {
    // The names the tool writes into records, each asserted at the value of
    // its index, compiled against the kit alone under strict warnings.
    std::vector<std::string> cxx = test::compilers();
    if (cxx.empty()) GTEST_SKIP() << "no C++ compiler (g++ or clang++) to compile with";
    test::temp_dir dir;
    {
        std::ofstream src(dir / "names.cpp");
        src << "#include <vorlen/ko_resource.h>\n";
        for (int i = 0; i < codegen::content_type_count; ++i)
            src << "static_assert(" << codegen::content_type_names[i] << " == " << i << ");\n";
        for (int i = 0; i < 4; ++i)
            src << "static_assert(" << codegen::encoding_names[i] << " == " << i << ");\n";
        src << "static_assert(sizeof(ko_resource) == " << sizeof(ko_resource) << ");\n";
    }
    for (const std::string& c : cxx) {
        std::string out = test::run_program(
            c, {"-std=c++17", "-fsyntax-only", "-Wall", "-Wextra", "-Wpedantic", "-Wold-style-cast",
                "-Wcast-qual", "-Wshadow", "-Werror",
                "-I" + std::string(VORLEN_SOURCE_DIR) + "/include", (dir / "names.cpp").string()});
        EXPECT_EQ(out, "") << c;
    }
}

// Content-encoding negotiation: a file with both siblings, and the coding
// each Accept-Encoding value gets (null: the file itself).
TEST(kit, negotiation_follows_accept_encoding_and_its_weights) {
    std::vector<ko_resource> records = {
        record("/www/app.js", 4),
        record("/www/app.js.br", 4),
        record("/www/app.js.gz", 4),
        record("/www/index.html", 4),
    };
    std::vector<const ko_resource*> index = sorted_index(records);
    const struct {
        const char* accept_encoding;
        const char* coding;
    } cases[] = {
        // No field, an empty one, codings without siblings.
        {nullptr, nullptr},
        {"", nullptr},
        {"deflate, zstd", nullptr},
        // br before gzip before the file, whatever the order named.
        {"gzip", "gzip"},
        {"br", "br"},
        {"gzip, br", "br"},
        {"br, gzip", "br"},
        {"gzip, deflate, br, zstd", "br"},
        // Weights decide; on equal weights br, then gzip, then the file.
        {"br;q=0.5, gzip", "gzip"},
        {"br;q=0.5, gzip;q=0.5", "br"},
        {"gzip;q=1, br;q=0.999", "gzip"},
        {"gzip;q=0.001", "gzip"},
        {"identity, gzip;q=0.5", nullptr},
        {"identity;q=0.5, gzip;q=0.5", "gzip"},
        {"identity;q=0.6, gzip;q=0.5, br;q=0.7", "br"},
        // q=0 refuses a coding.
        {"br;q=0, gzip", "gzip"},
        {"br;q=0.0, gzip;q=0.000", nullptr},
        {"gzip;q=0., br;q=0", nullptr},
        {"gzip;q=1., br;q=1.000", "br"},
        // "*" stands for every coding not named.
        {"*", "br"},
        {"*;q=0.5, br;q=0", "gzip"},
        {"*;q=0.2, gzip;q=0.1", "br"},
        {"*;q=0, gzip", "gzip"},
        {"*;q=0", nullptr},
        // Refusing the file leaves the codings; refusing all sends the file.
        {"identity;q=0", nullptr},
        {"identity;q=0, gzip;q=0.2", "gzip"},
        {"identity;q=0, *;q=0", nullptr},
        // Names in any case, x-gzip for gzip, whitespace and empty elements.
        {"GZIP", "gzip"},
        {"Br", "br"},
        {"X-GZIP", "gzip"},
        {"x-gzip;q=0.5, br;q=0.4", "gzip"},
        {"  \t gzip \t ; \t Q=0.5 \t , \t br;q=0.4 ", "gzip"},
        {",,, ,gzip,,", "gzip"},
        // A coding named twice keeps its lowest weight.
        {"gzip, gzip;q=0", nullptr},
        {"gzip;q=0, gzip", nullptr},
        {"br;q=0.2, br;q=0.9, gzip;q=0.5", "gzip"},
        // Parameters other than q are passed over, quoted strings included.
        {"gzip;q=0.5;level=9", "gzip"},
        {"br;note=\"a,b;q=1\";q=0.1, gzip;q=0.05", "br"},
        {"br;note=\"a\\\"b\", gzip;q=0.5", "br"},
        // A malformed element counts as not there.
        {"gzip;q=2", nullptr},
        {"gzip;q=1.5", nullptr},
        {"gzip;q=0.1234", nullptr},
        {"gzip;q=.5", nullptr},
        {"gzip;q=", nullptr},
        {"gzip;q", nullptr},
        {"gzip;q=-1", nullptr},
        {"gzip;q=01", nullptr},
        {"gzip;q=0.5x, br;q=0.1", "br"},
        {"gzip;q=0.5;q=1", nullptr},
        {"gzip;q=abc, br", "br"},
        {"gzip;q=\"0.5\", br;q=0.1", "br"},
        {"gzip;=1", nullptr},
        {"gzip;q =1", nullptr},
        {"gzip q=1", nullptr},
        {"gz ip", nullptr},
        {"gzip\"", nullptr},
        {";q=1, br", "br"},
        {"\xC3\xA9gzip, gzip\xC3\xA9", nullptr},
        {"identity;q=x", nullptr},
        {"*;q=0.x, br;q=0.1", "br"},
        {"br;note=\"unterminated, gzip", "gzip"},
        {"br;note=\"unterminated", nullptr},
    };
    for (const auto& c : cases) {
        for (bool top : {false, true}) {
            ko_res_choice choice =
                top ? ko_res_negotiate_top(index.data(), index.size(), "app.js", c.accept_encoding)
                    : ko_res_negotiate(index.data(), index.size(), "www/app.js", c.accept_encoding);
            std::string label = c.accept_encoding ? c.accept_encoding : "(none)";
            if (c.coding) {
                EXPECT_STREQ(choice.content_encoding, c.coding) << label;
                ASSERT_NE(choice.send, nullptr) << label;
                EXPECT_EQ(std::string(choice.send->path_a),
                          std::string("www/app.js.") + (*c.coding == 'b' ? "br" : "gz"))
                    << label;
            } else {
                EXPECT_EQ(choice.content_encoding, nullptr) << label;
                EXPECT_EQ(choice.send, &records[0]) << label;
            }
            EXPECT_EQ(choice.original, &records[0]) << label;
            EXPECT_TRUE(choice.vary) << label;
        }
    }
}

TEST(kit, negotiation_chooses_only_siblings_that_exist) {
    // One file with a gzip sibling only, one with brotli only, one with
    // none; around them paths that sort between a file and its siblings.
    std::vector<ko_resource> records = {
        record("/w/a.css", 2),     record("/w/a.css.gz", 2), record("/w/a.css-x", 2),
        record("/w/a.css.b", 2),   record("/w/a.css.bz", 2), record("/w/a.css.g", 2),
        record("/w/a.css.gzz", 2), record("/w/b.js", 2),     record("/w/b.js.br", 2),
        record("/w/c.txt", 2),     record("/w/c.txt.GZ", 2), record("/w/c.txt.br.gz", 2),
        record("/w/d.svg.gz", 2),  record("/w/d.svgz", 2),
    };
    std::vector<const ko_resource*> index = sorted_index(records);
    const ko_resource* const* all = index.data();
    std::size_t n = index.size();
    auto sent = [&](const char* path, const char* accept_encoding) {
        ko_res_choice c = ko_res_negotiate_top(all, n, path, accept_encoding);
        std::string out = c.send ? c.send->path_top_a : "(nothing)";
        if (c.content_encoding) out += std::string(" ") + c.content_encoding;
        if (c.vary) out += " vary";
        return out;
    };
    EXPECT_EQ(sent("a.css", "br"), "a.css vary");
    EXPECT_EQ(sent("a.css", "br, gzip"), "a.css.gz gzip vary");
    EXPECT_EQ(sent("a.css", "*"), "a.css.gz gzip vary");
    EXPECT_EQ(sent("a.css", nullptr), "a.css vary");
    EXPECT_EQ(sent("b.js", "gzip"), "b.js vary");
    EXPECT_EQ(sent("b.js", "gzip;q=1, br;q=0.1"), "b.js.br br vary");
    // No sibling: the file, and nothing varies. "c.txt.GZ" is another
    // path, not a sibling.
    EXPECT_EQ(sent("c.txt", "gzip, br"), "c.txt");
    EXPECT_EQ(sent("c.txt", "identity;q=0"), "c.txt");
    // A sibling's own path is that file, sent as it is.
    EXPECT_EQ(sent("a.css.gz", "gzip, br"), "a.css.gz");
    EXPECT_EQ(sent("b.js.br", "br"), "b.js.br");
    // Siblings are found through their file only.
    EXPECT_EQ(sent("d.svg", "gzip"), "(nothing)");
    EXPECT_EQ(sent("missing.js", "gzip"), "(nothing)");
    EXPECT_EQ(sent(nullptr, "gzip"), "(nothing)");
    ko_res_choice none = ko_res_negotiate(all, n, "w/missing.js", "gzip");
    EXPECT_EQ(none.original, nullptr);
    EXPECT_EQ(none.content_encoding, nullptr);
    EXPECT_FALSE(none.vary);
    // An empty index has nothing to send.
    const ko_resource* empty[] = {nullptr};
    EXPECT_EQ(ko_res_negotiate_top(empty, 0, "a.css", "gzip").send, nullptr);
}

TEST(kit, negotiation_reads_hostile_values_to_their_end) {
    // Long and repetitive values, each read in one pass to its terminator
    // (the sanitizers see any read past it): the answer is what the last
    // well-formed element decides.
    std::vector<ko_resource> records = {record("/w/a.js", 2), record("/w/a.js.gz", 2)};
    std::vector<const ko_resource*> index = sorted_index(records);
    const std::size_t big = 200000;
    const struct {
        std::string value;
        const char* coding;
    } cases[] = {
        {std::string(big, 'g') + ", gzip", "gzip"},
        {std::string(big, ',') + "gzip", "gzip"},
        {std::string(big, ';') + ", gzip", "gzip"},
        {std::string(big, ' ') + "gzip" + std::string(big, ' '), "gzip"},
        {"gzip;q=0." + std::string(big, '0'), nullptr},
        {"gzip;x=\"" + std::string(big, '\\'), nullptr},
        {"gzip;x=\"" + std::string(big, ','), nullptr},
        {"gzip" + std::string(big, '\x80'), nullptr},
    };
    for (const auto& c : cases) {
        ko_res_choice choice =
            ko_res_negotiate_top(index.data(), index.size(), "a.js", c.value.c_str());
        if (c.coding)
            EXPECT_STREQ(choice.content_encoding, c.coding) << c.value.substr(0, 20);
        else
            EXPECT_EQ(choice.content_encoding, nullptr) << c.value.substr(0, 20);
    }
    std::string repeated;
    for (int i = 0; i < 20000; ++i)
        repeated += "gzip;q=0.5, ";
    repeated += "gzip;q=0";
    EXPECT_EQ(
        ko_res_negotiate_top(index.data(), index.size(), "a.js", repeated.c_str()).content_encoding,
        nullptr);
}

} // namespace
