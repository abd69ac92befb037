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

} // namespace
