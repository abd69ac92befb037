// The Win32 backend's directory search and current directory, against the
// real system: one sorted listing whatever the file system's own order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// Every call in these tests goes through the table that sys::native_api returns, not through the
// win32 functions directly.
const sys::api_table& os() {
    return sys::native_api();
}

// Only the name and the directory bit are kept, so the expected lists state just what the order
// and matching tests check; the defaulted == lets EXPECT_EQ compare whole vectors.
struct found {
    std::u16string name;
    bool directory;
    bool operator==(const found&) const = default;
};

// Lets gtest print a mismatching entry as its UTF-8 name, with a trailing slash for a directory.
std::ostream& operator<<(std::ostream& out, const found& f) {
    return out << test::utf8(f.name) << (f.directory ? "/" : "");
}

// Every entry a search delivers, in its order; the code it ends with.
std::vector<found> list(const fs::path& pattern, std::uint32_t* end_code = nullptr) {
    std::vector<found> all;
    std::u16string p = pattern.u16string();
    sys::find_data d{};
    // find_first itself fills d with the first entry, so the do/while records that entry before
    // find_next is ever called.
    sys::handle h = os().find_first(p.c_str(), &d);
    // A failed start leaves no handle to close, and the last error is the reason: 2 when nothing
    // matches, 3 when a directory on the path is missing.
    if (h == sys::invalid_handle) {
        if (end_code) *end_code = os().get_last_error();
        return all;
    }
    do {
        // d.name is a zero-terminated char16_t array, so the u16string stops at the terminator.
        all.push_back({d.name, (d.attributes & sys::attribute_directory) != 0});
    } while (os().find_next(h, &d));
    // Read as soon as find_next returns false and before find_close, so that nothing in between
    // can replace the code the search ended with.
    if (end_code) *end_code = os().get_last_error();
    os().find_close(h);
    return all;
}

// The content is a single byte because only the names matter to the search tests.
void put(const fs::path& p) {
    test::write_file(p, "x");
}

TEST(win32_search, entries_come_sorted_by_utf16_code_unit_whatever_the_creation_order) {
    test::temp_dir dir;
    fs::path d = dir / "d";
    fs::create_directory(d);
    // Created out of order, with letters of both cases, punctuation before
    // and after the dots, Latin-1 letters and a name beyond Latin-1.
    put(d / L"z.txt");
    put(d / L"\u00e9t\u00e9");
    fs::create_directory(d / L"b");
    put(d / L"~x");
    put(d / L"C.txt");
    put(d / L"\u65e5");
    put(d / L"_a");
    put(d / L"!x");
    put(d / L"a.txt");
    put(d / L"\u00c4");
    put(d / L"a b");
    std::uint32_t end = 0;
    // Sorted by UTF-16 code unit: '!' 0x21 before '.' 0x2E, so "!x" precedes the dot entries, and
    // "." precedes ".." as its prefix; "a b" precedes "a.txt" because the space 0x20 is below '.';
    // upper case 'C' 0x43 precedes '_' 0x5F and 'a' 0x61; '~' 0x7E precedes the Latin-1 units 0xC4
    // and 0xE9, and U+65E5 comes last.
    std::vector<found> want = {
        {u"!x", false},     {u".", true},    {u"..", true},      {u"C.txt", false},
        {u"_a", false},     {u"a b", false}, {u"a.txt", false},  {u"b", true},
        {u"z.txt", false},  {u"~x", false},  {u"\u00c4", false}, {u"\u00e9t\u00e9", false},
        {u"\u65e5", false},
    };
    // The "*" pattern also matches the "." and ".." entries, which is why both appear among the
    // listed names.
    EXPECT_EQ(list(d / "*", &end), want);
    EXPECT_EQ(end, 18u); // ERROR_NO_MORE_FILES
}

// FindFirstFileW decides which names match, and the backend only sorts them afterwards; "A2.CSS"
// comes first because 'A' 0x41 sorts below 'a' 0x61.
TEST(win32_search, wildcards_in_the_last_component_follow_the_systems_matching) {
    test::temp_dir dir;
    put(dir / "b.css");
    put(dir / "a.css");
    put(dir / "A2.CSS");
    put(dir / "a.js");
    std::vector<found> css = {{u"A2.CSS", false}, {u"a.css", false}, {u"b.css", false}};
    // Letter case does not count in the system's matching.
    EXPECT_EQ(list(dir / "*.css"), css);
    // The '?' matches the single letter of "a.js".
    EXPECT_EQ(list(dir / "?.js"), (std::vector<found>{{u"a.js", false}}));
    EXPECT_EQ(list(dir / "a*"),
              (std::vector<found>{{u"A2.CSS", false}, {u"a.css", false}, {u"a.js", false}}));
}

// Without wildcards the search yields one entry and ends with the same code as a full listing.
TEST(win32_search, a_path_without_wildcards_yields_the_entry_under_its_stored_name) {
    test::temp_dir dir;
    fs::create_directories(dir / "www" / "css");
    put(dir / "www" / "index.html");
    std::uint32_t end = 0;
    EXPECT_EQ(list(dir / "www", &end), (std::vector<found>{{u"www", true}}));
    EXPECT_EQ(end, 18u);
    EXPECT_EQ(list(dir / "www" / "index.html"), (std::vector<found>{{u"index.html", false}}));
    // Typed in other letters, the name comes back as stored.
    EXPECT_EQ(list(dir / "WWW"), (std::vector<found>{{u"www", true}}));
    EXPECT_EQ(list(dir / "www" / "CSS"), (std::vector<found>{{u"css", true}}));
}

// Codes 2 and 3 separate a missing entry from a missing directory on the path, whether or not the
// last component holds a wildcard.
TEST(win32_search, nothing_matching_and_a_missing_directory_have_their_codes) {
    test::temp_dir dir;
    put(dir / "a.txt");
    std::uint32_t code = 0;
    EXPECT_TRUE(list(dir / "*.none", &code).empty());
    EXPECT_EQ(code, 2u); // ERROR_FILE_NOT_FOUND
    EXPECT_TRUE(list(dir / "missing" / "*", &code).empty());
    EXPECT_EQ(code, 3u); // ERROR_PATH_NOT_FOUND
    EXPECT_TRUE(list(dir / "missing.txt", &code).empty());
    EXPECT_EQ(code, 2u);
}

TEST(win32_search, an_empty_directory_lists_its_dot_entries) {
    test::temp_dir dir;
    fs::create_directory(dir / "e");
    // The dot entries still match "*" in an empty directory, so the search starts successfully
    // instead of failing with code 2.
    EXPECT_EQ(list(dir / "e" / "*"), (std::vector<found>{{u".", true}, {u"..", true}}));
}

TEST(win32_current_directory, set_then_get_and_the_size_a_short_buffer_needs) {
    test::temp_dir dir;
    fs::create_directory(dir / "sub");
    fs::path before = fs::current_path();
    std::u16string target = (dir / "sub").u16string();
    ASSERT_TRUE(os().set_current_directory(target.c_str()));
    char16_t buf[4096];
    // A large enough buffer gets the length without the terminator, and the terminator itself sits
    // at buf[n].
    std::uint32_t n = os().get_current_directory(4096, buf);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(buf[n], 0);
    // Compared with fs::equivalent rather than as text, which asks only that both paths name the
    // same directory.
    EXPECT_TRUE(fs::equivalent(fs::path(std::u16string(buf, n)), dir / "sub"));
    // Too small: the size needed, terminator included.
    EXPECT_EQ(os().get_current_directory(n, buf), n + 1);
    std::u16string missing = (dir / "missing").u16string();
    EXPECT_FALSE(os().set_current_directory(missing.c_str()));
    // A missing directory reports code 2, the same code as a missing file.
    EXPECT_EQ(os().get_last_error(), 2u);
    // Restores the process's current directory, so the temporary directory is not left as the
    // current one after the test.
    fs::current_path(before);
}

} // namespace
