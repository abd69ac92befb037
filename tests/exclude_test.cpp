// --exclude as users write it: .git, .env, source maps and editor backups
// left out of a tree, nested patterns, a matching directory not walked at
// all, and what an argument names embedded whatever the patterns say.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/usage_text.h"

namespace {

namespace fs = std::filesystem;

const std::string opening = "<out.cpp>  \n<out.h>  \n<out.1.tmp>\n<out.2.tmp>\n<out.3.tmp>\n"
                            "<out.4.tmp>\n\n";

void make_site(const fs::path& root) {
    for (const char* file :
         {"www/.env", "www/.git/config", "www/.git/objects/ab/cdef", "www/app.js", "www/app.js.map",
          "www/css/site.css", "www/css/site.css~", "www/index.html", "www/js/lib.js",
          "www/js/lib.js.map", "www/js/vendor/x.js.map", "www/node_modules/m/index.js"})
        test::write_file(root / file, file);
}

TEST(exclude, leaves_out_matching_files_and_does_not_walk_matching_directories) {
    test::run_in r;
    make_site(r.dir.path());
    r.go({"--exclude=.git", "--exclude=.env", "--exclude=**/*.map", "--exclude=**/*~",
          "--exclude=node_modules/", "out.cpp", "www"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    // js/vendor, whose one file is left out, is walked and stays, empty.
    EXPECT_EQ(r.result.out,
              test::banner + opening +
                  "[www]\n\n[www/*]\n www/app.js\n\n[www/css/*]\n www/css/site.css\n\n"
                  " www/index.html\n\n[www/js/*]\n www/js/lib.js\n\n"
                  "[www/js/vendor/*]\n\n\n[finished]\n");
    for (const char* gone : {"env", "git", "map", "site_css_", "node_modules"})
        EXPECT_EQ(r.cpp.find(gone), std::string::npos) << gone;
    // A directory left out gets no namespace either.
    EXPECT_EQ(r.h.find("namespace git"), std::string::npos);
    EXPECT_NE(r.h.find("namespace js"), std::string::npos);
}

TEST(exclude, patterns_are_matched_below_the_directory_a_pattern_argument_searches) {
    test::run_in r;
    make_site(r.dir.path());
    // Below www, the path of lib.js.map is js/lib.js.map: "*.map" stays in
    // the top component, "js/*.map" reaches into js only.
    r.go({"--exclude=*.map", "--exclude=js/*.map", "--exclude=.*", "-q", "out.cpp", "-d", "www",
          "*"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_EQ(r.cpp.find("app_js_map"), std::string::npos);
    EXPECT_EQ(r.cpp.find("js_lib_js_map"), std::string::npos);
    EXPECT_NE(r.cpp.find("js_vendor_x_js_map"), std::string::npos);
    EXPECT_NE(r.cpp.find("app_js["), std::string::npos);
    EXPECT_EQ(r.cpp.find("_env"), std::string::npos);
    EXPECT_EQ(r.cpp.find("git_config"), std::string::npos);
}

TEST(exclude, what_an_argument_names_is_embedded_whatever_the_patterns_say) {
    test::run_in r;
    make_site(r.dir.path());
    r.go({"--exclude=**/*.map", "--exclude=www", "--exclude=css", "-q", "out.cpp", "www/app.js.map",
          "-d", "www", "css"});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_NE(r.cpp.find("www_app_js_map["), std::string::npos) << r.cpp;
    EXPECT_NE(r.cpp.find("css_site_css["), std::string::npos) << r.cpp;
}

TEST(exclude, a_pattern_of_separators_alone_is_a_usage_error) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process({"--exclude=//", "out.cpp", "x"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "--exclude needs a pattern, not only separators [//]\n" + test::usage);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
