// What a run does to the files it writes: it never overwrites a file it did
// not write, leaves a target whose text would not change as it is, and puts
// its new files in place only when its output is whole; a run that cannot
// write its output replaces nothing and says which file and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// ----------------------------------------------------- unchanged output

TEST(safe_output, a_target_whose_text_would_not_change_is_left_as_it_is) {
    test::temp_dir dir;
    test::write_file(dir / "www/a.txt", "first");
    test::write_file(dir / "www/b.css", "p{}");
    test::set_all_mtimes(dir / "www", 1672531199);
    test::scoped_cwd cwd(dir.path());
    ASSERT_EQ(test::run_in_process({"-q", "out.cpp", "www"}).exit_code, 0);
    const test::file_stamp cpp = test::stamp_of(dir / "out.cpp"), h = test::stamp_of(dir / "out.h");
    const std::string first_h = test::read_file(dir / "out.h");

    // The same tree again: both files stay as they are.
    test::run_result again = test::run_in_process({"-q", "out.cpp", "www"});
    EXPECT_EQ(again.exit_code, 0) << again.out;
    EXPECT_EQ(again.out, "");
    EXPECT_TRUE(test::stamp_of(dir / "out.cpp") == cpp);
    EXPECT_TRUE(test::stamp_of(dir / "out.h") == h);

    // An asset's contents change: the source is replaced, the header,
    // whose text is the same, is not (and what includes it need not be
    // compiled again).
    test::write_file(dir / "www/a.txt", "other");
    test::set_mtime(dir / "www/a.txt", 1672531199);
    ASSERT_EQ(test::run_in_process({"-q", "out.cpp", "www"}).exit_code, 0);
    EXPECT_FALSE(test::stamp_of(dir / "out.cpp") == cpp);
    EXPECT_NE(test::read_file(dir / "out.cpp").find("0x000000726568746f"), std::string::npos);
    EXPECT_TRUE(test::stamp_of(dir / "out.h") == h);
    EXPECT_EQ(test::read_file(dir / "out.h"), first_h);
    EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"out.cpp", "out.h", "www"}));
}

// ------------------------------------------------------- the guard

struct guarded {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // path, content
    std::vector<std::string> args;
    std::string refused; // the file named in the refusal; empty: the run goes ahead
};

class target_guard : public testing::TestWithParam<guarded> {};

TEST_P(target_guard, refuses_to_overwrite_what_this_tool_did_not_write) {
    const guarded& g = GetParam();
    test::temp_dir dir;
    for (const auto& [path, content] : g.files)
        test::write_file(dir / path, content);
    test::scoped_cwd cwd(dir.path());
    const std::vector<std::string> before = test::names_in(dir.path());
    test::run_result r = test::run_in_process(g.args);
    if (g.refused.empty()) {
        EXPECT_EQ(r.exit_code, 0) << r.out;
        return;
    }
    EXPECT_EQ(r.exit_code, -1);
    const std::string refusal =
        "refusing to overwrite [" + g.refused + "]: not written by vorlen\n\n[FAILED]\n\n";
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), refusal.size())), refusal)
        << r.out;
    // Nothing was opened for writing: every file as it was, none added.
    for (const auto& [path, content] : g.files)
        EXPECT_EQ(test::read_file(dir / path), content) << path;
    EXPECT_EQ(test::names_in(dir.path()), before);
}

const std::string our_source = "#include \"pch.h\"\n\n\nnamespace ko_res_data\n{\n}\n";
const std::string our_header = "namespace ko_res\n{\n}\n";

INSTANTIATE_TEST_SUITE_P(
    safe_output, target_guard,
    testing::Values(guarded{"foreign_source",
                            {{"out.cpp", "int main() {}\n"}, {"a.txt", "a"}},
                            {"out.cpp", "a.txt"},
                            "out.cpp"},
                    guarded{"foreign_header",
                            {{"out.cpp", our_source}, {"out.h", "#pragma once\n"}, {"a.txt", "a"}},
                            {"-q", "out.cpp", "a.txt"},
                            "out.h"},
                    guarded{"foreign_source_in_append_mode",
                            {{"out.cpp", "int main() {}\n"}, {"out.h", our_header}, {"a.txt", "a"}},
                            {"-q", "-a", "out.cpp", "a.txt"},
                            "out.cpp"},
                    // vorlen -q www/* with the target forgotten: the shell's first name
                    // is taken as the target.
                    guarded{"target_forgotten",
                            {{"www/app.css", "body { margin: 0 }\n"},
                             {"www/index.html", "<p>hi</p>\n"}},
                            {"-q", "www/app.css", "www/index.html"},
                            "www/app.css"},
                    // The order xxd users type: the source first.
                    guarded{"source_and_target_swapped",
                            {{"www/index.html", "<p>hi</p>\n"}, {"out/keep", ""}},
                            {"www/index.html", "out/x.cpp"},
                            "www/index.html"},
                    // What may be overwritten: empty files, this tool's outputs, and
                    // one cut short inside its first line by an earlier run.
                    guarded{"empty_files",
                            {{"out.cpp", ""}, {"out.h", ""}, {"a.txt", "a"}},
                            {"-q", "out.cpp", "a.txt"},
                            ""},
                    guarded{"earlier_outputs",
                            {{"out.cpp", our_source}, {"out.h", our_header}, {"a.txt", "a"}},
                            {"-q", "out.cpp", "a.txt"},
                            ""},
                    guarded{"cut_short",
                            {{"out.cpp", "#incl"}, {"out.h", "name"}, {"a.txt", "a"}},
                            {"-q", "out.cpp", "a.txt"},
                            ""},
                    // A source an earlier append run began on no file.
                    guarded{"earlier_append_output",
                            {{"out.cpp", "namespace ko_res_data\n{\n}\n"}, {"a.txt", "a"}},
                            {"-q", "-a", "out.cpp", "a.txt"},
                            ""}),
    [](const testing::TestParamInfo<guarded>& i) { return i.param.name; });

// The earlier pair, handed in again by a walk or by the shell's *, is left
// out without a word; so are the run's own new files.
TEST(safe_output, the_earlier_pair_handed_in_as_sources_is_left_out_silently) {
    test::temp_dir dir;
    test::write_file(dir / "a.txt", "a");
    test::scoped_cwd cwd(dir.path());
    ASSERT_EQ(test::run_in_process({"-q", "out.cpp", "*"}).exit_code, 0);
    test::write_file(dir / "b.txt", "b");
    for (std::vector<std::string> args : {std::vector<std::string>{"-q", "out.cpp", "*"},
                                          {"-q", "out.cpp", "a.txt", "b.txt", "out.cpp", "out.h"},
                                          {"-q", "out.cpp", "."}}) {
        test::run_result r = test::run_in_process(args);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(r.out, "");
        std::string cpp = test::read_file(dir / "out.cpp");
        EXPECT_NE(cpp.find("const ko_resource b_txt ="), std::string::npos);
        EXPECT_EQ(cpp.find("out_cpp"), std::string::npos);
        EXPECT_EQ(cpp.find("out_h"), std::string::npos);
        EXPECT_EQ(cpp.find(".tmp"), std::string::npos);
    }
}

// The lock runs take while they put their files in place: a second holder
// (another run; here another thread, with its own handle) waits until the
// first lets go, and no lock file is left.
TEST(safe_output, the_lock_of_the_targets_directory_makes_a_second_run_wait) {
    test::temp_dir dir;
    const std::u16string target = test::utf16((dir / "out.cpp").string());
    const sys::api_table& os = sys::native_api();
    sys::handle first = os.lock_output_directory(target.c_str());
    ASSERT_NE(first, sys::invalid_handle);
    std::atomic<bool> held{false};
    std::thread second([&] {
        sys::handle lock = os.lock_output_directory(target.c_str());
        held = lock != sys::invalid_handle;
        os.unlock_output_directory(lock);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(held) << "the lock was had while another held it";
    EXPECT_TRUE(os.unlock_output_directory(first));
    second.join();
    EXPECT_TRUE(held);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// ------------------------------------------- output that cannot be written

// An earlier good pair, and a run over other sources into it.
struct over_a_good_pair : testing::Test {
    test::temp_dir dir;
    std::string cpp, h;
    void SetUp() override {
        test::write_file(dir / "old.txt", "old");
        test::scoped_cwd cwd(dir.path());
        ASSERT_EQ(test::run_in_process({"-q", "out.cpp", "old.txt"}).exit_code, 0);
        cpp = test::read_file(dir / "out.cpp");
        h = test::read_file(dir / "out.h");
    }
    void expect_kept() {
        EXPECT_EQ(test::read_file(dir / "out.cpp"), cpp);
        EXPECT_EQ(test::read_file(dir / "out.h"), h);
    }
    // The files of the directory beside the pair, which nothing may add to.
    void expect_only(std::vector<std::string> others) {
        others.push_back("out.cpp");
        others.push_back("out.h");
        std::sort(others.begin(), others.end());
        EXPECT_EQ(test::names_in(dir.path()), others);
    }
};

// A disk that is full for the value text of bytes 'v'.
bool refuse_values_of_v(sys::handle h, const void* d, std::uint32_t n, std::uint32_t* done) {
    if (n > 8 && std::memcmp(d, "0x7676", 6) == 0) {
        sys::api().set_last_error(sys::error_disk_full);
        *done = 0;
        return false;
    }
    return sys::native_api().write_file(h, d, n, done);
}

// The message of a failed write: the step's line with the beginning of the
// text, the file and the system's reason; in a quiet run, first the source
// that was being embedded. The run stops there and replaces nothing.
TEST_F(over_a_good_pair, a_failed_write_names_the_file_and_the_reason_and_replaces_nothing) {
    test::write_file(dir / "victim.bin", std::string(1000, 'v'));
    test::scoped_cwd cwd(dir.path());
    test::scoped_api api;
    api->write_file = refuse_values_of_v;
    test::run_result r = test::run_in_process({"-q", "out.cpp", "victim.bin", "missing.txt"});
    EXPECT_EQ(r.exit_code, 2);
    const std::string head = " victim.bin\n"
                             "failed to write data [0x7676767676767676, 0x7676767676767676, "
                             "0x7676767676767676, ...]\n"
                             "write(out.cpp)\n   ^ERROR: 112, ";
    const std::string tail = "previous output kept, nothing replaced [out.cpp]\n\n[FAILED]\n\n";
    ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    ASSERT_GE(r.out.size(), head.size() + tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    // Between them, the system's text: one line.
    std::string reason = r.out.substr(head.size(), r.out.size() - head.size() - tail.size());
    EXPECT_GT(reason.size(), 2u);
    EXPECT_EQ(reason.find('\n'), reason.size() - 1) << reason;
    expect_kept();
    expect_only({"old.txt", "victim.bin"});

    // Without -q the listing names the file already.
    test::run_result loud = test::run_in_process({"out.cpp", "victim.bin"});
    EXPECT_EQ(loud.exit_code, 2);
    EXPECT_NE(loud.out.find("[victim.bin]\n victim.bin\nfailed to write data [0x7676"),
              std::string::npos)
        << loud.out;
    expect_kept();
}

// A disk that stays full from the first failure on: the run stops there,
// and the directories it leaves write nothing more, so there is one
// report, not one for every closing line.
bool disk_full = false;
bool full_from_values_of_v(sys::handle h, const void* d, std::uint32_t n, std::uint32_t* done) {
    disk_full = disk_full || (n > 8 && std::memcmp(d, "0x7676", 6) == 0);
    if (disk_full) {
        sys::api().set_last_error(sys::error_disk_full);
        *done = 0;
        return false;
    }
    return sys::native_api().write_file(h, d, n, done);
}

TEST_F(over_a_good_pair, a_disk_that_stays_full_is_reported_once) {
    test::write_file(dir / "w/a/b/v.bin", std::string(100, 'v'));
    test::write_file(dir / "w/a/z.txt", "z");
    test::scoped_cwd cwd(dir.path());
    test::scoped_api api;
    disk_full = false;
    api->write_file = full_from_values_of_v;
    test::run_result r = test::run_in_process({"-q", "out.cpp", "w", "old.txt"});
    EXPECT_EQ(r.exit_code, 2);
    std::size_t reports = 0;
    for (std::size_t at = r.out.find("^ERROR: "); at != std::string::npos;
         at = r.out.find("^ERROR: ", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << r.out;
    EXPECT_EQ(r.out.rfind(" w/a/b/v.bin\nfailed to write data [0x7676", 0), 0u) << r.out;
    expect_kept();
}

// The header's own write failing: its message names the header.
TEST_F(over_a_good_pair, a_failed_write_of_the_header_names_the_header) {
    test::write_file(dir / "a.txt", "a");
    test::scoped_cwd cwd(dir.path());
    test::scoped_api api;
    api->write_file = [](sys::handle h, const void* d, std::uint32_t n, std::uint32_t* done) {
        const char decl[] = "\textern const ko_resource a_txt;";
        if (n >= sizeof decl - 1 && std::memcmp(d, decl, sizeof decl - 1) == 0) {
            sys::api().set_last_error(sys::error_io_device);
            *done = 0;
            return false;
        }
        return sys::native_api().write_file(h, d, n, done);
    };
    test::run_result r = test::run_in_process({"-q", "out.cpp", "a.txt"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out.rfind(" a.txt\nfailed to write header label [\textern const ko_resource "
                          "a_txt;\n]\nwrite(out.h)\n   ^ERROR: 1117, ",
                          0),
              0u)
        << r.out;
    expect_kept();
    expect_only({"a.txt", "old.txt"});
}

// The new files are read back against the targets when the run ends; a
// new file that cannot be read back replaces nothing.
sys::handle new_files[4];
sys::handle tracked_new_output(const char16_t* target) {
    sys::handle h = sys::native_api().create_new_output(target);
    for (sys::handle& slot : new_files)
        if (slot == sys::invalid_handle) {
            slot = h;
            break;
        }
    return h;
}
bool new_files_unreadable(sys::handle h, void* b, std::uint32_t n, std::uint32_t* done) {
    for (sys::handle f : new_files)
        if (f == h) {
            *done = 0;
            sys::api().set_last_error(sys::error_io_device);
            return false;
        }
    return sys::native_api().read_file(h, b, n, done);
}

TEST_F(over_a_good_pair, a_new_file_that_cannot_be_read_back_replaces_nothing) {
    test::scoped_cwd cwd(dir.path());
    const test::file_stamp cpp_stamp = test::stamp_of(dir / "out.cpp"),
                           h_stamp = test::stamp_of(dir / "out.h");
    test::scoped_api api;
    std::fill(std::begin(new_files), std::end(new_files), sys::invalid_handle);
    api->create_new_output = tracked_new_output;
    api->read_file = new_files_unreadable;
    // The same sources: the new files are the size of their targets, and
    // are read back.
    test::run_result r = test::run_in_process({"-q", "out.cpp", "old.txt"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out.rfind("read(out.h)\n   ^ERROR: 1117, ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nfailed to read back DST.h [out.h]\n"
                         "previous output kept, nothing replaced [out.cpp]\n\n[FAILED]\n\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(test::stamp_of(dir / "out.cpp") == cpp_stamp);
    EXPECT_TRUE(test::stamp_of(dir / "out.h") == h_stamp);
    expect_only({"old.txt"});
}

// The header is put in place before the source, and each by one rename.
std::vector<std::string> replaced;
bool refuse_source = false;
bool recording_replace(sys::handle h, const char16_t* target) {
    if (refuse_source && std::u16string(target) == u"out.cpp") {
        sys::api().set_last_error(sys::error_access_denied);
        return false;
    }
    replaced.push_back(test::utf8(target));
    return sys::native_api().replace_with_new_output(h, target);
}

TEST_F(over_a_good_pair, the_header_is_put_in_place_before_the_source) {
    test::write_file(dir / "new.txt", "new");
    test::scoped_cwd cwd(dir.path());
    test::scoped_api api;
    replaced.clear();
    refuse_source = false;
    api->replace_with_new_output = recording_replace;
    ASSERT_EQ(test::run_in_process({"-q", "out.cpp", "new.txt"}).exit_code, 0);
    EXPECT_EQ(replaced, (std::vector<std::string>{"out.h", "out.cpp"}));
    EXPECT_NE(test::read_file(dir / "out.h").find("new_txt;"), std::string::npos);
    EXPECT_NE(test::read_file(dir / "out.cpp").find("new_txt ="), std::string::npos);
}

// A rename that fails after the header's: the run says so, and the next
// run, finding the header as it would write it, replaces only the source.
TEST_F(over_a_good_pair, a_source_that_cannot_be_replaced_is_repaired_by_the_next_run) {
    test::write_file(dir / "new.txt", "new");
    test::scoped_cwd cwd(dir.path());
    {
        test::scoped_api api;
        replaced.clear();
        refuse_source = true;
        api->replace_with_new_output = recording_replace;
        test::run_result r = test::run_in_process({"-q", "out.cpp", "new.txt"});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out.rfind("replace(out.cpp)\n   ^ERROR: 5, ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\ncannot replace DST.cpp [out.cpp]\n\n[FAILED]\n\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(test::read_file(dir / "out.cpp"), cpp);
        expect_only({"new.txt", "old.txt"});
    }
    const test::file_stamp h_stamp = test::stamp_of(dir / "out.h");
    test::run_result r = test::run_in_process({"-q", "out.cpp", "new.txt"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(test::read_file(dir / "out.cpp").find("new_txt ="), std::string::npos);
    EXPECT_TRUE(test::stamp_of(dir / "out.h") == h_stamp);
}

// Failures of the steps before any rename: nothing is replaced.
struct commit_fault {
    const char* name;
    void (*install)(sys::api_table&);
    std::string message;
};

class commit_faults : public over_a_good_pair, public testing::WithParamInterface<commit_fault> {};

TEST_P(commit_faults, replace_nothing) {
    test::write_file(dir / "new.txt", "new");
    test::scoped_cwd cwd(dir.path());
    test::scoped_api api;
    GetParam().install(*api);
    test::run_result r = test::run_in_process({"-q", "out.cpp", "new.txt"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out.rfind(GetParam().message, 0), 0u) << r.out;
    const std::string tail = "previous output kept, nothing replaced [out.cpp]\n\n[FAILED]\n\n";
    EXPECT_NE(r.out.find(tail), std::string::npos) << r.out;
    expect_kept();
    expect_only({"new.txt", "old.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    safe_output, commit_faults,
    testing::Values(commit_fault{"lock",
                                 [](sys::api_table& t) {
                                     t.lock_output_directory = [](const char16_t*) -> sys::handle {
                                         sys::api().set_last_error(sys::error_access_denied);
                                         return sys::invalid_handle;
                                     };
                                 },
                                 "lock(out.cpp)\n   ^ERROR: 5, "},
                    commit_fault{"name",
                                 [](sys::api_table& t) {
                                     t.name_new_output = [](sys::handle, const char16_t*) {
                                         sys::api().set_last_error(sys::error_disk_full);
                                         return false;
                                     };
                                 },
                                 "replace(out.h)\n   ^ERROR: 112, "}),
    [](const testing::TestParamInfo<commit_fault>& i) { return i.param.name; });

// An existing target the run could not write is refused at the start, not
// found out when the run ends.
TEST_F(over_a_good_pair, a_target_that_cannot_be_written_is_refused_before_the_run) {
    test::write_file(dir / "new.txt", "new");
    test::scoped_cwd cwd(dir.path());
    test::scoped_api api;
    api->create_file = [](const char16_t* n, std::uint32_t a, std::uint32_t d,
                          std::uint32_t f) -> sys::handle {
        if (std::u16string(n) == u"out.h" && (a & sys::generic_write)) {
            sys::api().set_last_error(sys::error_access_denied);
            return sys::invalid_handle;
        }
        return sys::native_api().create_file(n, a, d, f);
    };
    test::run_result r = test::run_in_process({"-q", "out.cpp", "new.txt"});
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.out.rfind("open(out.h)\n   ^ERROR: 5, ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\ncannot open DST.h [out.h]\n\n[FAILED]\n\n"), std::string::npos)
        << r.out;
    expect_kept();
    expect_only({"new.txt", "old.txt"});
}

#ifndef _WIN32
// In its target's place, a new file keeps the permissions the target had.
TEST_F(over_a_good_pair, a_replaced_target_keeps_its_permissions) {
    test::write_file(dir / "new.txt", "new");
    fs::permissions(dir / "out.cpp",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    test::scoped_cwd cwd(dir.path());
    ASSERT_EQ(test::run_in_process({"-q", "out.cpp", "new.txt"}).exit_code, 0);
    EXPECT_NE(test::read_file(dir / "out.cpp").find("new_txt ="), std::string::npos);
    EXPECT_EQ(fs::status(dir / "out.cpp").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif

} // namespace
