// The Win32 backend's file, error and console text calls, each against the
// real system.
//
// Longer than 300 lines: each call of the backend against the real system, with
// its failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/win32/backend.h"
#include "platform/win32/win.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

const sys::api_table& os() {
    return sys::native_api();
}

// The backend takes zero-terminated UTF-16 names, and the tests call c_str() on this string.
std::u16string u(const fs::path& p) {
    return p.u16string();
}

// Each test gets its own fresh temporary directory.
class win32_files : public testing::Test {
  protected:
    test::temp_dir dir;
};

TEST_F(win32_files, create_always_and_open_always_tell_whether_the_file_existed) {
    std::u16string name = u(dir / "a.txt");
    for (std::uint32_t disposition : {sys::create_always, sys::open_always}) {
        // Removing the file first makes the first open of each round create it.
        fs::remove(dir / "a.txt");
        // Presetting 1234 shows that the 0 checked next was set by the call, not left over from
        // before.
        os().set_last_error(1234);
        sys::handle h = os().create_file(name.c_str(), sys::generic_write, disposition, 0);
        ASSERT_NE(h, sys::invalid_handle);
        EXPECT_EQ(os().get_last_error(), 0u) << "new file, disposition " << disposition;
        os().close_handle(h);
        h = os().create_file(name.c_str(), sys::generic_write, disposition, 0);
        ASSERT_NE(h, sys::invalid_handle);
        // 183 is the code that files.cpp names for a create-always or open-always open of a file
        // that already existed.
        EXPECT_EQ(os().get_last_error(), 183u) << "existing file, disposition " << disposition;
        os().close_handle(h);
    }
}

TEST_F(win32_files, missing_files_and_directories_have_their_own_codes) {
    std::u16string file = u(dir / "none.txt"), in_dir = u(dir / "nodir" / "x.txt");
    EXPECT_EQ(os().create_file(file.c_str(), sys::generic_read, sys::open_existing, 0),
              sys::invalid_handle);
    EXPECT_EQ(os().get_last_error(), 2u);
    EXPECT_EQ(os().create_file(in_dir.c_str(), sys::generic_write, sys::create_always, 0),
              sys::invalid_handle);
    // The file itself is missing in one case and the directory holding it in the other, hence
    // codes 2 and 3.
    EXPECT_EQ(os().get_last_error(), 3u);
}

TEST_F(win32_files, write_seek_truncate_read_and_size) {
    std::u16string name = u(dir / "rw.bin");
    sys::handle h = os().create_file(name.c_str(), sys::generic_read | sys::generic_write,
                                     sys::create_always, 0);
    ASSERT_NE(h, sys::invalid_handle);
    std::uint32_t done = 0;
    ASSERT_TRUE(os().write_file(h, "0123456789", 10, &done));
    EXPECT_EQ(done, 10u);
    std::int64_t size = -1;
    ASSERT_TRUE(os().get_file_size(h, &size));
    EXPECT_EQ(size, 10);

    // Back to the start, cut there: the file is empty.
    ASSERT_TRUE(os().set_file_pointer(h, sys::seek_begin));
    ASSERT_TRUE(os().set_end_of_file(h));
    ASSERT_TRUE(os().get_file_size(h, &size));
    EXPECT_EQ(size, 0);
    ASSERT_TRUE(os().write_file(h, "abc", 3, &done));
    // set_file_pointer moves by a distance of zero only, so seek_end puts "de" right after "abc",
    // giving 5 bytes.
    ASSERT_TRUE(os().set_file_pointer(h, sys::seek_end));
    ASSERT_TRUE(os().write_file(h, "de", 2, &done));

    ASSERT_TRUE(os().set_file_pointer(h, sys::seek_begin));
    char buf[16] = {};
    // read_file on a file makes one ReadFile call: it asks for 16 bytes and gets the 5 there are.
    ASSERT_TRUE(os().read_file(h, buf, sizeof buf, &done));
    EXPECT_EQ(std::string(buf, done), "abcde");
    // At the end a read succeeds with nothing.
    ASSERT_TRUE(os().read_file(h, buf, sizeof buf, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(os().close_handle(h));
}

TEST_F(win32_files, a_read_of_a_handle_opened_for_writing_only_fails) {
    std::u16string name = u(dir / "w.bin");
    sys::handle h = os().create_file(name.c_str(), sys::generic_write, sys::create_always, 0);
    ASSERT_NE(h, sys::invalid_handle);
    char buf[4];
    std::uint32_t done = 99;
    // read_file restores ReadFile's own failure code before returning false.
    EXPECT_FALSE(os().read_file(h, buf, sizeof buf, &done));
    EXPECT_EQ(os().get_last_error(), 5u); // ERROR_ACCESS_DENIED
    os().close_handle(h);
}

TEST_F(win32_files, a_delete_on_close_file_is_there_while_open_and_gone_after) {
    std::u16string name = u(dir / "s.1.tmp");
    // Delete-on-close, create-always and write access together send create_file to create_fresh;
    // the name is free, so the file is made under it.
    sys::handle h =
        os().create_file(name.c_str(), sys::generic_read | sys::generic_write, sys::create_always,
                         sys::flag_delete_on_close | sys::attribute_temporary);
    ASSERT_NE(h, sys::invalid_handle);
    std::uint32_t done = 0;
    ASSERT_TRUE(os().write_file(h, "staged", 6, &done));
    // Listed, and another open (sharing deletion) reads it.
    EXPECT_TRUE(fs::exists(dir / "s.1.tmp"));
    // create_file passes all three share flags on every open, so this second open succeeds against
    // the delete-on-close handle.
    sys::handle r = os().create_file(name.c_str(), sys::generic_read, sys::open_existing, 0);
    ASSERT_NE(r, sys::invalid_handle);
    char buf[8];
    ASSERT_TRUE(os().read_file(r, buf, sizeof buf, &done));
    EXPECT_EQ(std::string(buf, done), "staged");
    os().close_handle(r);
    os().close_handle(h);
    EXPECT_FALSE(fs::exists(dir / "s.1.tmp"));
}

TEST_F(win32_files, a_delete_on_close_file_never_takes_over_a_file_of_its_name) {
    test::write_file(dir / "s.1.tmp", "mine");
    std::u16string name = u(dir / "s.1.tmp");
    os().set_last_error(1234);
    // The name is taken, so CREATE_NEW fails with "exists" and the second attempt appends ".1",
    // giving "s.1.tmp.1".
    sys::handle h =
        os().create_file(name.c_str(), sys::generic_read | sys::generic_write, sys::create_always,
                         sys::flag_delete_on_close | sys::attribute_temporary);
    ASSERT_NE(h, sys::invalid_handle);
    // create_fresh sets the last error to 0 even though the file went under a numbered name; the
    // 1234 preset proves the reset.
    EXPECT_EQ(os().get_last_error(), 0u);
    std::uint32_t done = 0;
    ASSERT_TRUE(os().write_file(h, "staged", 6, &done));
    EXPECT_EQ(test::read_file(dir / "s.1.tmp"), "mine");
    // The staging file went under the name with a number added; it can be
    // read only by an open that shares deletion.
    std::u16string numbered = u(dir / "s.1.tmp.1");
    sys::handle r = os().create_file(numbered.c_str(), sys::generic_read, sys::open_existing, 0);
    ASSERT_NE(r, sys::invalid_handle);
    char buf[8];
    ASSERT_TRUE(os().read_file(r, buf, sizeof buf, &done));
    EXPECT_EQ(std::string(buf, done), "staged");
    os().close_handle(r);
    os().close_handle(h);
    EXPECT_EQ(test::read_file(dir / "s.1.tmp"), "mine");
    EXPECT_FALSE(fs::exists(dir / "s.1.tmp.1"));
}

TEST_F(win32_files, last_write_time_in_units_of_100_ns_since_1601) {
    test::write_file(dir / "t.txt", "t");
    test::set_mtime(dir / "t.txt", 1654073377); // Wed, 01 Jun 2022 08:49:37 GMT
    std::u16string name = u(dir / "t.txt");
    sys::handle h = os().create_file(name.c_str(), sys::generic_read, sys::open_existing, 0);
    ASSERT_NE(h, sys::invalid_handle);
    std::uint64_t t = 0;
    ASSERT_TRUE(os().get_file_time(h, &t));
    // 1654073377 seconds times 10,000,000 is 16,540,733,770,000,000; adding
    // 116,444,736,000,000,000 (the file time of 1 January 1970) gives 132,985,469,770,000,000.
    EXPECT_EQ(t, 132'985'469'770'000'000ull);
    sys::system_time st{};
    ASSERT_TRUE(os().file_time_to_system_time(t, &st));
    EXPECT_EQ(st.year, 2022);
    EXPECT_EQ(st.month, 6);
    EXPECT_EQ(st.day, 1);
    // Days of the week count from Sunday as 0, so Wednesday is 3.
    EXPECT_EQ(st.day_of_week, 3);
    EXPECT_EQ(st.hour, 8);
    EXPECT_EQ(st.minute, 49);
    EXPECT_EQ(st.second, 37);
    os().close_handle(h);
}

TEST_F(win32_files, one_file_under_two_handles_has_one_identity) {
    test::write_file(dir / "a.txt", "a");
    test::write_file(dir / "b.txt", "b");
    // a_again spells the same file with a "." component and other letter case; it must still give
    // the same volume serial and file index.
    std::u16string a = u(dir / "a.txt"), a_again = u(dir / "." / "A.TXT"), b = u(dir / "b.txt");
    sys::handle h1 = os().create_file(a.c_str(), sys::generic_read, sys::open_existing, 0);
    sys::handle h2 = os().create_file(a_again.c_str(), sys::generic_read, sys::open_existing, 0);
    sys::handle h3 = os().create_file(b.c_str(), sys::generic_read, sys::open_existing, 0);
    ASSERT_NE(h1, sys::invalid_handle);
    ASSERT_NE(h2, sys::invalid_handle);
    ASSERT_NE(h3, sys::invalid_handle);
    sys::file_identity i1{}, i2{}, i3{};
    ASSERT_TRUE(os().get_file_identity(h1, &i1));
    ASSERT_TRUE(os().get_file_identity(h2, &i2));
    ASSERT_TRUE(os().get_file_identity(h3, &i3));
    EXPECT_EQ(i1, i2);
    EXPECT_FALSE(i1 == i3);

    sys::file_identity by_path{};
    bool is_dir = true, is_regular = false;
    // get_path_identity opens the path on its own handle, and the identity it returns must match
    // the one read through an already open handle.
    ASSERT_TRUE(os().get_path_identity(a.c_str(), &by_path, &is_dir, &is_regular));
    EXPECT_EQ(by_path, i1);
    EXPECT_FALSE(is_dir);
    EXPECT_TRUE(is_regular);
    std::u16string d = u(dir.path());
    // A directory opens because get_path_identity uses backup semantics, and a directory is never
    // counted as regular.
    ASSERT_TRUE(os().get_path_identity(d.c_str(), &by_path, &is_dir, &is_regular));
    EXPECT_TRUE(is_dir);
    EXPECT_FALSE(is_regular);
    std::u16string missing = u(dir / "missing");
    EXPECT_FALSE(os().get_path_identity(missing.c_str(), &by_path, &is_dir, &is_regular));
    EXPECT_EQ(os().get_last_error(), 2u);
    for (sys::handle h : {h1, h2, h3})
        os().close_handle(h);
}

// A new output file has a fresh name beside its target, is deleted when
// closed unless it was put in place, and replaces its target by one rename.
TEST_F(win32_files, a_new_output_replaces_its_target_by_one_rename) {
    test::write_file(dir / "t.cpp", "old");
    std::u16string target = u(dir / "t.cpp");
    sys::handle h = os().create_new_output(target.c_str());
    ASSERT_NE(h, sys::invalid_handle);
    std::uint32_t done = 0;
    ASSERT_TRUE(os().write_file(h, "new text", 8, &done));
    // Until the replacement, the target keeps its old content.
    EXPECT_EQ(test::read_file(dir / "t.cpp"), "old");
    ASSERT_TRUE(os().name_new_output(h, target.c_str()));
    ASSERT_TRUE(os().replace_with_new_output(h, target.c_str()));
    ASSERT_TRUE(os().close_handle(h));
    EXPECT_EQ(test::read_file(dir / "t.cpp"), "new text");
    // Only the target is left in the directory, so the fresh name does not outlive the
    // replacement.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(win32_files, a_new_output_has_its_own_name_and_is_gone_when_closed_before_its_place) {
    std::u16string target = u(dir / "t.cpp");
    // The output is closed without replace_with_new_output in both rounds, once without and once
    // with name_new_output, and neither round may leave a file behind.
    for (bool named : {false, true}) {
        sys::handle h = os().create_new_output(target.c_str());
        ASSERT_NE(h, sys::invalid_handle);
        std::uint32_t done = 0;
        ASSERT_TRUE(os().write_file(h, "text", 4, &done));
        // It has its own fresh name; the target is not there yet.
        EXPECT_FALSE(fs::exists(dir / "t.cpp"));
        if (named) {
            ASSERT_TRUE(os().name_new_output(h, target.c_str()));
        }
        ASSERT_TRUE(os().close_handle(h));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0)
            << named;
    }
}

TEST(win32_pipes, a_read_takes_what_was_written_and_the_writers_end_is_the_end) {
    HANDLE r = nullptr, w = nullptr;
    // A raw pipe, wrapped with to_layer, exercises the pipe path of read_file.
    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    std::uint32_t done = 0;
    ASSERT_TRUE(os().write_file(win32::to_layer(w), "abc", 3, &done));
    ASSERT_TRUE(os().write_file(win32::to_layer(w), "def", 3, &done));
    CloseHandle(w);
    char buf[16];
    // read_file keeps reading a pipe: it takes the six bytes of both writes, then gets
    // ERROR_BROKEN_PIPE, which it turns into success with what it has.
    ASSERT_TRUE(os().read_file(win32::to_layer(r), buf, sizeof buf, &done));
    EXPECT_EQ(std::string(buf, done), "abcdef");
    // The closed writer ends the data: success with nothing, not a failure.
    ASSERT_TRUE(os().read_file(win32::to_layer(r), buf, sizeof buf, &done));
    EXPECT_EQ(done, 0u);
    CloseHandle(r);
}

TEST(win32_errors, the_systems_text_ends_with_its_line_break_and_keeps_the_last_error) {
    char16_t text[512];
    os().set_last_error(1234);
    std::uint32_t n = os().format_message(2, text, 512);
    EXPECT_EQ(os().get_last_error(), 1234u);
    // More than 2 units, because the text ends with a CR LF pair after at least one other unit.
    ASSERT_GT(n, 2u);
    EXPECT_EQ(text[n], 0);
    EXPECT_EQ(text[n - 2], u'\r');
    EXPECT_EQ(text[n - 1], u'\n');
    // A code the system has no text for: nothing, and still the same code.
    n = os().format_message(0x2000ABCDu, text, 512);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(os().get_last_error(), 1234u);
    // A buffer too small for the text takes what fits.
    n = os().format_message(2, text, 4);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(text[3], 0);
}

class win32_console_text : public testing::Test {
  protected:
    // Writes through the redirected form and returns the bytes.
    std::string redirected(const std::u16string& text) {
        fs::path p = dir / "out.txt";
        std::u16string name = u(p);
        sys::handle h = os().create_file(name.c_str(), sys::generic_write, sys::create_always, 0);
        EXPECT_NE(h, sys::invalid_handle);
        // The byte count written is not checked here; the file's content is compared instead.
        win32::write_text(h, false, text.data(), text.size());
        os().close_handle(h);
        return test::read_file(p);
    }
    test::temp_dir dir;
};

TEST_F(win32_console_text, redirected_text_is_utf8) {
    // U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(redirected(u"[caf\u00e9]\n"), "[caf\xC3\xA9]\n");
    EXPECT_EQ(redirected(u"\u20AC \U0001F600"), "\xE2\x82\xAC \xF0\x9F\x98\x80");
    // A lone surrogate cannot be UTF-8: it becomes U+FFFD.
    EXPECT_EQ(redirected(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\xEF\xBF\xBD"
                                                                          "b");
    EXPECT_EQ(redirected(u""), "");
}

TEST_F(win32_console_text, a_surrogate_pair_across_a_piece_boundary_stays_whole) {
    // Text goes out in pieces of 1,024 units; the pair sits on units 1,023
    // and 1,024.
    std::u16string text(1023, u'x');
    // The 1023 'x' units fill indexes 0 to 1022, so the pair sits on indexes 1023 and 1024, one
    // unit on each side of the 1,024-unit boundary.
    text += u"\U0001F600";
    text += std::u16string(2000, u'y');
    std::string want(1023, 'x');
    want += "\xF0\x9F\x98\x80";
    want += std::string(2000, 'y');
    // Correct output is the four UTF-8 bytes of the whole pair, not two U+FFFD replacements.
    EXPECT_EQ(redirected(text), want);
}

TEST_F(win32_console_text, writing_keeps_the_last_error) {
    std::u16string name = u(dir / "e.txt");
    sys::handle h = os().create_file(name.c_str(), sys::generic_write, sys::create_always, 0);
    ASSERT_NE(h, sys::invalid_handle);
    os().set_last_error(4321);
    win32::write_text(h, false, u"x", 1);
    EXPECT_EQ(os().get_last_error(), 4321u);
    // Also when the handle cannot be written.
    os().close_handle(h);
    // Reopened for reading only, so the write that follows fails.
    h = os().create_file(name.c_str(), sys::generic_read, sys::open_existing, 0);
    ASSERT_NE(h, sys::invalid_handle);
    os().set_last_error(4321);
    win32::write_text(h, false, u"y", 1);
    EXPECT_EQ(os().get_last_error(), 4321u);
    os().close_handle(h);
    // The failed write adds nothing, so the file holds only the "x".
    EXPECT_EQ(test::read_file(dir / "e.txt"), "x");
}

} // namespace
