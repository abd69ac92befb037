// The walker's failure paths: what cannot be searched, loops, things that
// are not files, paths that do not fit, and a listing that breaks off.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

using test::run_in;

TEST(walker, an_unsearchable_subdirectory_stays_an_empty_namespace) {
    run_in r;
    test::write_file(r.dir / "w/a.txt", "a");
    fs::create_directories(r.dir / "w/locked");
    test::write_file(r.dir / "w/locked/secret.txt", "s");
    test::write_file(r.dir / "w/z.txt", "z");
    test::scoped_api api;
    // Taking the permission away does not stop root, so the refusal is
    // the system's answer, given here.
    api->find_first = [](const char16_t* p, sys::find_data* out) -> sys::handle {
        if (std::u16string(p) == u"w/locked/*") {
            // The walker reads the last error right after the invalid handle, so the code in the
            // "failed: 5" line is the one set here.
            sys::api().set_last_error(sys::error_access_denied);
            return sys::invalid_handle;
        }
        return sys::native_api().find_first(p, out);
    };
    // Without -q, the bracketed listing lines and the blank lines between directories reach the
    // output.
    r.go({"out.cpp", "w"});
    // The failed search is reported, which makes the exit 2, yet the walk of w goes on, because
    // the -1 from the inner walk is not checked by the code that entered it.
    EXPECT_EQ(r.result.exit_code, 2);
    // The blank line owed after the failed search comes at the end of w.
    EXPECT_NE(r.result.out.find("[w/*]\n w/a.txt\n\n[w/locked/*]\nh_dir(w/locked/*) failed: 5\n"
                                " w/z.txt\n\n"),
              std::string::npos)
        << r.result.out;
    // The namespace is opened before the search and closed after it, whatever the search returned,
    // so an unreadable directory still leaves an empty namespace.
    EXPECT_NE(r.cpp.find("\tnamespace locked\n\t\t{\n\t\t}\n\n"), std::string::npos) << r.cpp;
    EXPECT_NE(r.cpp.find("&::ko_res::w::w_z_txt,"), std::string::npos);
}

TEST(walker, a_link_back_to_an_ancestor_is_not_followed) {
    run_in r;
    test::write_file(r.dir / "w/sub/a.txt", "a");
    // The link resolves to w, whose identity is still recorded on the current descent, so entering
    // it is refused as a loop.
    fs::create_directory_symlink("..", r.dir / "w/sub/up");
    r.go({"-q", "out.cpp", "w"});
    EXPECT_EQ(r.result.exit_code, 2);
    // With -q the listing is silent, so the loop message is the only walker line before the
    // closing status.
    EXPECT_EQ(r.result.out, "directory loop skipped [w/sub/up]\n\n[FAILED]\n\n");
    EXPECT_NE(r.cpp.find("&::ko_res::w::sub::w_sub_a_txt,"), std::string::npos);
}

TEST(walker, links_to_other_directories_and_files_are_followed) {
    run_in r;
    test::write_file(r.dir / "data/x.txt", "x");
    test::write_file(r.dir / "w/real.txt", "r");
    // The target's identity is not on the current descent, so the link is entered and its entries
    // get the link's name as their namespace.
    fs::create_directory_symlink("../data", r.dir / "w/linked");
    fs::create_symlink("real.txt", r.dir / "w/alias.txt");
    r.go({"-q", "out.cpp", "w"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_NE(r.cpp.find("&::ko_res::w::linked::w_linked_x_txt,"), std::string::npos);
    EXPECT_NE(r.cpp.find("&::ko_res::w::w_alias_txt,"), std::string::npos);
}

TEST(walker, fifos_sockets_and_dangling_links_are_reported_not_opened) {
    run_in r;
    test::write_file(r.dir / "w/a.txt", "a");
    // The walker refuses entries whose search attributes mark a device, and does not open them.
    ASSERT_EQ(::mkfifo((r.dir / "w/fifo").c_str(), 0644), 0);
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock = (r.dir / "w/sock").string();
    // The path and its terminator must fit sun_path, or the copy below would overrun it.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_symlink("nowhere", r.dir / "w/dangling");
    r.go({"-q", "out.cpp", "w"});
    ::close(s);
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_NE(r.result.out.find("not a regular file [w/fifo]\n"), std::string::npos)
        << r.result.out;
    EXPECT_NE(r.result.out.find("not a regular file [w/sock]\n"), std::string::npos);
    // A dangling link is not marked as a device, so it reaches the embedding code, whose open
    // fails.
    EXPECT_NE(r.result.out.find("cannot open SRC [w/dangling]\n"), std::string::npos);
    EXPECT_NE(r.cpp.find("&::ko_res::w::w_a_txt,"), std::string::npos);
}

TEST(walker, a_name_that_does_not_fit_the_path_ends_that_directory) {
    run_in r;
    fs::create_directories(r.dir / "w");
    test::scoped_api api;
    // A search that reports a name longer than the path buffer can take
    // after the prefix; no file system here holds such a path.
    api->find_first = [](const char16_t*, sys::find_data* out) -> sys::handle {
        out->attributes = sys::attribute_normal;
        for (int i = 0; i < 200; ++i)
            out->name[i] = u'n';
        out->name[200] = 0;
        return 1;
    };
    api->find_next = [](sys::handle, sys::find_data*) {
        sys::api().set_last_error(sys::error_no_more_files);
        return false;
    };
    api->find_close = [](sys::handle) { return true; };
    // The prefix runs to just past the last '/': 65436 + 1 = 65437 units. Adding 200 + 1 more must
    // exceed the buffer, while the argument itself has to fit with room for three more units.
    std::string arg(65536 - 100, 'd');
    arg += "/*";
    r.go({"-q", "out.cpp", arg});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_NE(r.result.out.find("failed to append current item's name to the current path\n"),
              std::string::npos);
}

TEST(walker, an_argument_longer_than_the_path_buffer_is_reported) {
    run_in r;
    // take_argument rejects this before anything is searched or listed, so with -q the message is
    // the first output.
    std::string arg(70000, 'a');
    r.go({"-q", "out.cpp", arg});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_EQ(r.result.out.rfind("source argument too long [aaa", 0), 0u);
}

TEST(walker, a_listing_that_breaks_off_reports_the_systems_error) {
    run_in r;
    test::write_file(r.dir / "w/a.txt", "a");
    test::write_file(r.dir / "w/b.txt", "b");
    test::scoped_api api;
    // The first entry is "."; its continue goes to this call, whose error is not
    // error_no_more_files and is therefore printed.
    api->find_next = [](sys::handle, sys::find_data*) {
        sys::api().set_last_error(sys::error_io_device);
        return false;
    };
    r.go({"-q", "out.cpp", "w/*"});
    EXPECT_EQ(r.result.exit_code, 2);
    // "." is the first entry and is skipped; the listing stops after it.
    EXPECT_EQ(r.result.out.rfind("FindNextFile(h_find, &file_search_info)\n   ^ERROR: 1117, ", 0),
              0u)
        << r.result.out;
}

// 1031 nested directories. The walker refuses the 255th, whose path is "d" followed by 254 "/d",
// because 254 levels are already open.
TEST(walker, a_tree_deeper_than_the_limit_is_refused_by_name) {
    run_in r;
    fs::path deep = r.dir / "d";
    std::string rel = "d";
    for (int i = 0; i < 1030; ++i) {
        deep /= "d";
        rel += "/d";
    }
    // Deep paths need relative steps: the whole path passes PATH_MAX.
    {
        test::scoped_cwd cwd(r.dir.path());
        fs::path p = "d";
        fs::create_directory(p);
        fs::current_path(p);
        for (int i = 0; i < 1030; ++i) {
            fs::create_directory("d");
            fs::current_path("d");
        }
    }
    r.go({"-q", "out.cpp", "d"});
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_NE(r.result.out.find("directory too deep to walk [d/d/d/"), std::string::npos)
        << r.result.out.substr(0, 300);
    // A refused directory is never searched, so deeper levels are not reached and the refusal
    // appears just once.
    EXPECT_EQ(r.result.out.find("directory too deep", r.result.out.find("too deep") + 1),
              std::string::npos);
}

} // namespace
