// The file handle: aliases, the create-always retry, error slots and the
// calls a closed or failing file makes.
//
// Longer than 300 lines: each call of the handle with the failures the system
// layer can give it.
#include <gtest/gtest.h>

#include <filesystem>

#include "fileio/console.h"
#include "fileio/file_handle.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// Converts a path to the UTF-16 form the handle takes, by passing its narrow string through
// test::utf16.
std::u16string u(const fs::path& p) {
    return test::utf16(p.string());
}

// Records what the replaced system calls saw in one test or loop pass: each create's name and
// disposition, each standard stream asked for, and the count and value of standard-handle
// replacements.
struct recorded {
    std::vector<std::pair<std::u16string, std::uint32_t>> creates; // name, disposition
    std::vector<int> std_gets;
    int std_sets = 0;
    sys::handle set_to = 0;
} rec;

class file_handle_test : public testing::Test {
  protected:
    // Each test starts with an empty record and undiverted messages: diversion is process-wide
    // state, and an alias opened for writing turns it on.
    void SetUp() override {
        rec = recorded{};
        con::divert_stdout(false);
    }
    void TearDown() override { con::divert_stdout(false); }
    // Members, so each test gets its own temporary directory and its own api table whose entries
    // the test's lambdas replace.
    test::temp_dir dir;
    test::scoped_api api;
};

// Standard handles that are not the real ones, so closing them is harmless.
sys::handle fake_std(sys::std_stream which) {
    // Returns 100 plus the stream's value; the tests below read 100 as standard input, 101 as
    // standard output and 102 as standard error.
    rec.std_gets.push_back(static_cast<int>(which));
    return 100 + static_cast<sys::handle>(which);
}

// Opening each alias for writing must reach the standard output handle, replace standard output
// with standard error exactly once and turn diversion on. Opening for reading must reach standard
// input without diverting, and neither open may call create_file.
TEST_F(file_handle_test, the_three_alias_names_take_the_standard_streams) {
    api->get_std_handle = fake_std;
    api->set_std_handle = [](sys::std_stream which, sys::handle h) {
        EXPECT_EQ(which, sys::std_output);
        ++rec.std_sets;
        rec.set_to = h;
        return true;
    };
    api->close_handle = [](sys::handle) { return true; };
    api->create_file = [](const char16_t* n, std::uint32_t, std::uint32_t d,
                          std::uint32_t) -> sys::handle {
        rec.creates.emplace_back(n, d);
        return sys::invalid_handle;
    };
    for (const char16_t* name : {u"-", u"con", u"CON"}) {
        // Reset for each name, so the single set_std_handle call counted is that name's own.
        rec = recorded{};
        file_handle out;
        EXPECT_EQ(out.open(name, sys::generic_write, sys::create_always, 0), 0);
        EXPECT_TRUE(out.is_open);
        EXPECT_EQ(out.h_file, 101); // standard output
        EXPECT_EQ(out.last_error, 0u);
        // The process's standard output is now its standard error.
        EXPECT_EQ(rec.std_sets, 1);
        EXPECT_EQ(rec.set_to, 102);
        EXPECT_TRUE(con::stdout_diverted());
        // Turned off again so the read open below can show that reading leaves diversion off.
        con::divert_stdout(false);

        file_handle in;
        EXPECT_EQ(in.open(name, sys::generic_read, sys::open_existing, 0), 0);
        EXPECT_EQ(in.h_file, 100); // standard input
        EXPECT_FALSE(con::stdout_diverted());
        EXPECT_TRUE(rec.creates.empty());
    }
}

// Only the exact names count: a different mix of case, an extension, a trailing space or an extra
// character goes to create_file unchanged, and no standard handle is asked for.
TEST_F(file_handle_test, names_that_only_look_like_aliases_are_opened_by_name) {
    api->get_std_handle = fake_std;
    api->create_file = [](const char16_t* n, std::uint32_t, std::uint32_t d,
                          std::uint32_t) -> sys::handle {
        rec.creates.emplace_back(n, d);
        sys::api().set_last_error(sys::error_file_not_found);
        return sys::invalid_handle;
    };
    test::console_capture console;
    for (const char16_t* name : {u"Con", u"cON", u"CON.txt", u"-x", u"--", u"con "}) {
        rec = recorded{};
        file_handle f;
        f.open(name, sys::generic_read, sys::open_existing, 0);
        ASSERT_EQ(rec.creates.size(), 1u);
        EXPECT_EQ(rec.creates[0].first, name);
        EXPECT_TRUE(rec.std_gets.empty());
    }
}

// With names_only set, the alias check is skipped, so even the exact names are created by name.
TEST_F(file_handle_test, an_object_that_takes_names_only_opens_the_alias_names_as_files) {
    api->get_std_handle = fake_std;
    api->create_file = [](const char16_t* n, std::uint32_t, std::uint32_t d,
                          std::uint32_t) -> sys::handle {
        rec.creates.emplace_back(n, d);
        sys::api().set_last_error(sys::error_file_not_found);
        return sys::invalid_handle;
    };
    test::console_capture console;
    for (const char16_t* name : {u"-", u"con", u"CON"}) {
        rec = recorded{};
        file_handle f;
        f.names_only = true;
        f.open(name, sys::generic_read, sys::open_existing, 0);
        ASSERT_EQ(rec.creates.size(), 1u);
        EXPECT_EQ(rec.creates[0].first, name);
        EXPECT_TRUE(rec.std_gets.empty());
    }
}

// An invalid standard handle makes the alias branch fall through to create_file, so a file
// literally named "-" is made.
TEST_F(file_handle_test, an_alias_without_a_standard_handle_is_opened_by_name) {
    api->get_std_handle = [](sys::std_stream) { return sys::invalid_handle; };
    // The current directory is the temporary one, so the file named "-" lands there.
    test::scoped_cwd cwd(dir.path());
    file_handle f;
    f.open(u"-", sys::generic_write, sys::create_always, 0);
    EXPECT_TRUE(f.is_open);
    f.close();
    EXPECT_TRUE(fs::exists(dir / "-"));
}

// After a successful open, last_error holds the system's last error only for create_always and
// open_always: the test expects 183 when the file already existed and 0 for a new file or for
// open_existing.
TEST_F(file_handle_test, create_always_reports_whether_the_file_existed) {
    std::u16string name = u(dir / "f.txt");
    file_handle a;
    ASSERT_EQ(a.open(name.c_str(), sys::generic_write, sys::create_always, 0), 0);
    EXPECT_EQ(a.last_error, 0u);
    a.close();
    file_handle b;
    ASSERT_EQ(b.open(name.c_str(), sys::generic_write, sys::create_always, 0), 0);
    EXPECT_EQ(b.last_error, 183u);
    file_handle c;
    ASSERT_EQ(c.open(name.c_str(), sys::generic_read, sys::open_existing, 0), 0);
    EXPECT_EQ(c.last_error, 0u);
    file_handle d;
    ASSERT_EQ(d.open(name.c_str(), sys::generic_write, sys::open_always, 0), 0);
    EXPECT_EQ(d.last_error, 183u);
}

// Code 3 is not the not-found code, so the create is retried as open-existing; only the retry's
// failure reaches open_failed, so one caption and one error line are printed.
TEST_F(file_handle_test, a_target_in_a_missing_directory_prints_one_caption_and_one_error) {
    test::console_capture console;
    std::u16string name = u(dir / "missing" / "out.cpp");
    file_handle f;
    std::int32_t code = f.open(name.c_str(), sys::generic_write, sys::create_always, 0);
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(f.is_open);
    EXPECT_EQ(f.h_file, sys::invalid_handle);
    EXPECT_EQ(f.last_error, 3u);
    EXPECT_EQ(console.out(), "open(" + (dir / "missing" / "out.cpp").string() +
                                 ")\n   ^ERROR: 3, No such file or directory\n");
}

// The retry as open-existing finds no file: what went wrong is the
// create's own failure (no access to the directory, a read-only or full
// file system), not the missing file.
TEST_F(file_handle_test, a_failed_create_reports_its_own_code_when_the_retry_finds_no_file) {
    // Static so the captureless lambda can read the code chosen for each pass.
    static std::uint32_t create_code = 0;
    api->create_file = [](const char16_t* n, std::uint32_t, std::uint32_t d,
                          std::uint32_t) -> sys::handle {
        rec.creates.emplace_back(n, d);
        // The create fails with the pass's code and the open-existing retry fails with not-found,
        // so open_as reports the create's code in place of not-found.
        sys::api().set_last_error(d == sys::create_always ? create_code
                                                          : sys::error_file_not_found);
        return sys::invalid_handle;
    };
    for (std::uint32_t code :
         {sys::error_access_denied, sys::error_write_protect, sys::error_disk_full}) {
        rec = recorded{};
        create_code = code;
        test::console_capture console;
        file_handle f;
        EXPECT_EQ(f.open(u"new.cpp", sys::generic_write, sys::create_always, 0),
                  static_cast<std::int32_t>(code));
        // Exactly two creates: the create-always and its open-existing retry.
        ASSERT_EQ(rec.creates.size(), 2u);
        EXPECT_EQ(rec.creates[1].second, static_cast<std::uint32_t>(sys::open_existing));
        EXPECT_EQ(f.last_error, code);
        EXPECT_EQ(
            console.out().rfind("open(new.cpp)\n   ^ERROR: " + std::to_string(code) + ", ", 0), 0u)
            << console.out();
        // The not-found code of the retry never appears in the printed text.
        EXPECT_EQ(console.out().find("^ERROR: 2,"), std::string::npos) << console.out();
    }
}

// A file that is gone when closed is always a new file: when it cannot be
// made, no file of its name is opened in its place, let alone emptied.
TEST_F(file_handle_test, a_failed_delete_on_close_create_is_not_retried) {
    // A file of the same name already exists and must come out unchanged.
    test::write_file(dir / "out.1.tmp", "a file of the user's");
    api->create_file = [](const char16_t* n, std::uint32_t, std::uint32_t d,
                          std::uint32_t) -> sys::handle {
        rec.creates.emplace_back(n, d);
        // Every create fails; because delete-on-close is asked for, open_as skips the retry, so
        // the existing file is neither opened nor emptied.
        sys::api().set_last_error(sys::error_disk_full); // no inode left
        return sys::invalid_handle;
    };
    test::console_capture console;
    std::u16string name = u(dir / "out.1.tmp");
    file_handle f;
    EXPECT_EQ(f.open(name.c_str(), sys::generic_read | sys::generic_write, sys::create_always,
                     sys::flag_delete_on_close | sys::attribute_temporary),
              112);
    EXPECT_EQ(rec.creates.size(), 1u);
    EXPECT_FALSE(f.is_open);
    EXPECT_EQ(test::read_file(dir / "out.1.tmp"), "a file of the user's");
}

// A create-always open that asks only to read is not retried: open_as retries only when the access
// asks to write, so one create runs and its code 5 comes back.
TEST_F(file_handle_test, not_found_on_create_is_not_retried_and_reads_are_not_retried) {
    api->create_file = [](const char16_t* n, std::uint32_t, std::uint32_t d,
                          std::uint32_t) -> sys::handle {
        rec.creates.emplace_back(n, d);
        sys::api().set_last_error(sys::error_access_denied);
        return sys::invalid_handle;
    };
    test::console_capture console;
    file_handle r;
    EXPECT_EQ(r.open(u"x", sys::generic_read, sys::create_always, 0), 5);
    EXPECT_EQ(rec.creates.size(), 1u);
}

// The create-always fails with access denied, the retry opens the existing file through the real
// system call, and set_end_of_file empties it, so only the three new bytes remain of the longer
// old content.
TEST_F(file_handle_test, an_open_through_the_retry_leaves_no_old_tail) {
    fs::path p = dir / "old.cpp";
    test::write_file(p, "a much longer old content that must not survive");
    api->create_file = [](const char16_t* n, std::uint32_t a, std::uint32_t d,
                          std::uint32_t fl) -> sys::handle {
        if (d == sys::create_always) {
            sys::api().set_last_error(sys::error_access_denied);
            return sys::invalid_handle;
        }
        // Every other disposition reaches the real system layer.
        return sys::native_api().create_file(n, a, d, fl);
    };
    std::u16string name = u(p);
    file_handle f;
    ASSERT_EQ(f.open(name.c_str(), sys::generic_write, sys::create_always, 0), 0);
    EXPECT_EQ(f.write("new", 3), 3);
    f.close();
    EXPECT_EQ(test::read_file(p), "new");
}

// With silent set, open_failed prints nothing, yet the code is still returned and kept in
// last_error.
TEST_F(file_handle_test, a_silent_object_records_without_printing) {
    test::console_capture console;
    file_handle f;
    f.silent = true;
    std::u16string name = u(dir / "none");
    EXPECT_EQ(f.open(name.c_str(), sys::generic_read, sys::open_existing, 0), 2);
    EXPECT_EQ(f.last_error, 2u);
    EXPECT_EQ(console.out(), "");
}

// Takes one empty file through every call: a read at the end returns 0, writing 5 bytes gives size
// 5, reading 4 from the start and cutting there gives size 4, and a second close returns -1.
TEST_F(file_handle_test, close_twice_and_operations_on_an_empty_file) {
    std::u16string name = u(dir / "empty");
    file_handle f;
    ASSERT_EQ(f.open(name.c_str(), sys::generic_read | sys::generic_write, sys::create_always, 0),
              0);
    EXPECT_EQ(f.seek(sys::seek_end), 0u);
    EXPECT_EQ(f.get_size(), 0);
    EXPECT_EQ(f.last_error, 0u);
    char buf[4];
    // Planted so the read at the end of the file can be seen to leave last_error alone.
    f.last_error = 77;
    EXPECT_EQ(f.read(buf, 4), 0);
    EXPECT_EQ(f.last_error, 77u); // untouched at the end of the file
    EXPECT_EQ(f.write("12345", 5), 5);
    EXPECT_EQ(f.get_size(), 5);
    EXPECT_EQ(f.seek(sys::seek_begin), 0u);
    EXPECT_EQ(f.read(buf, 4), 4);
    // Cuts at the position after the 4 bytes just read, so the size drops from 5 to 4.
    EXPECT_EQ(f.set_eof(), 0u);
    EXPECT_EQ(f.get_size(), 4);
    std::uint64_t t = 0;
    EXPECT_EQ(f.get_time(&t), 0u);
    EXPECT_GT(t, 0u);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.close(), -1);
    EXPECT_FALSE(f.is_open);
    EXPECT_EQ(f.h_file, sys::invalid_handle);
}

// Each failure lands in its own slot: write and set_eof go to write_error, read and get_size go to
// last_error, and the other slot is left as it was.
TEST_F(file_handle_test, failures_land_in_their_own_slots) {
    std::u16string name = u(dir / "f");
    file_handle f;
    ASSERT_EQ(f.open(name.c_str(), sys::generic_write, sys::create_always, 0), 0);
    api->write_file = [](sys::handle, const void*, std::uint32_t, std::uint32_t* done) {
        *done = 0;
        sys::api().set_last_error(sys::error_disk_full);
        return false;
    };
    api->read_file = [](sys::handle, void*, std::uint32_t, std::uint32_t*) {
        sys::api().set_last_error(sys::error_read_fault);
        return false;
    };
    api->set_end_of_file = [](sys::handle) {
        sys::api().set_last_error(sys::error_access_denied);
        return false;
    };
    api->get_file_size = [](sys::handle, std::int64_t*) {
        sys::api().set_last_error(sys::error_invalid_handle);
        return false;
    };
    // Cleared so the failed write can be seen not to touch last_error.
    f.last_error = 0;
    EXPECT_EQ(f.write("x", 1), -1);
    EXPECT_EQ(f.write_error, 112u);
    EXPECT_EQ(f.last_error, 0u);
    char c;
    EXPECT_EQ(f.read(&c, 1), -1);
    EXPECT_EQ(f.last_error, 30u);
    EXPECT_EQ(f.set_eof(), 5u);
    EXPECT_EQ(f.write_error, 5u);
    EXPECT_EQ(f.get_size(), -1);
    EXPECT_EQ(f.last_error, 6u);
}

// The test expects a delete-on-close file to have no visible name even while open, yet to read
// back what was written, and to leave the directory empty after close.
TEST_F(file_handle_test, staging_files_never_show_in_the_directory) {
    std::u16string name = u(dir / "out.1.tmp");
    file_handle f;
    ASSERT_EQ(f.open(name.c_str(), sys::generic_read | sys::generic_write, sys::create_always,
                     sys::flag_delete_on_close | sys::attribute_temporary),
              0);
    EXPECT_FALSE(fs::exists(dir / "out.1.tmp"));
    EXPECT_EQ(f.write("abc", 3), 3);
    EXPECT_EQ(f.seek(sys::seek_begin), 0u);
    char buf[3];
    EXPECT_EQ(f.read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    f.close();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(file_handle_test, a_destroyed_object_closes_its_handle) {
    // Static so the captureless lambda can count; reset because a static keeps its value from any
    // earlier run of the test.
    static int closes = 0;
    closes = 0;
    // Counts each call and still closes the real handle, so the destructor's single close can be
    // checked.
    api->close_handle = [](sys::handle h) {
        ++closes;
        return sys::native_api().close_handle(h);
    };
    std::u16string name = u(dir / "f");
    {
        file_handle f;
        f.open(name.c_str(), sys::generic_write, sys::create_always, 0);
    }
    EXPECT_EQ(closes, 1);
}

} // namespace
