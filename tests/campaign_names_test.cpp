// The campaign of hostile inputs (support/campaign.h): awkward names: every
// name the file system holds, names the generated code or the compilers
// reserve, and directories named like their parent.
//
// For every input the tool must end by itself (a child process, killed
// after a bound), never crash, give each failure its message and exit 2;
// and everything it did not report as left out must compile with g++ and
// clang++ and hold every byte (the consumer checker proves it).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/campaign.h"

namespace {

using namespace campaign;

struct named {
    std::string name;
    int content_type; // of a file of that name
};

// File names that are Latin-1 throughout: each is embedded, whatever C++
// or the console make of its characters.
const std::vector<named> latin1_file_names = {
    // Spaces, quotes and backslashes (a backslash separates the file name
    // in the record's pointer to it).
    {"a b.txt", plain},
    {" lead", octet},
    {"trail ", octet},
    {"   ", octet},
    {"quo\"te.txt", plain},
    {"\"", octet},
    {"sin'gle", octet},
    {"back\\slash.txt", plain},
    {"\\lead.txt", plain},
    {"trail\\", octet},
    // Control characters, and escapes that a following digit must not
    // extend.
    {"new\nline.txt", plain},
    {"\n", octet},
    {"tab\there", octet},
    {"cr\r.txt", plain},
    {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17"
     "\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f",
     octet},
    {"\x7f.txt", plain},
    {"\x01"
     "23.txt",
     plain},
    {"\x07"
     "7",
     octet},
    {"\x1b[31m.txt", plain},
    // Digits and dots where identifiers and extensions do not expect them.
    {"1leading.txt", plain},
    {"9", octet},
    {"0.txt", plain},
    {"123", octet},
    {".hidden", octet},
    {".txt", plain},
    {".x.", octet},
    {"trailing.", octet},
    {"dots..txt", plain},
    {"x.TXT", plain},
    // Punctuation that means something to a shell, a format or a pattern.
    {"#hash.txt", plain},
    {"%s%n%d%%.txt", plain},
    {"%ls%hs%llu", octet},
    {"$dollar", octet},
    {"$(x)", octet},
    {"`tick`", octet},
    {"@at", octet},
    {"{brace}", octet},
    {"a;b,c=d&e|f", octet},
    {"<angle>", octet},
    {"(paren)[bracket]", octet},
    {"!bang^caret+plus", octet},
    {"~tilde", octet},
    {"_under", octet},
    {"x_", octet},
    {"__", octet},
    {"a*b", octet},
    {"a?b", octet},
    {"*", octet},
    {"?", octet},
    {"*x", octet},
    {"**.txt", plain},
    {"?*", octet},
    {"?\?=", octet},
    {"a?\?/b.txt", plain},
    {"???", octet},
    {"-", octet},
    {"--x", octet},
    // Latin-1 letters and signs: U+0080 to U+00FF.
    {"caf\xC3\xA9.txt", plain},
    {"\xC3\xBF", octet},
    {"\xC2\x80.txt", plain},
    {"\xC2\xA0nbsp.txt", plain},
    {"\xC3\x97\xC3\xB7", octet},
    {"\xC3\x89T\xC3\x89.TXT", plain},
    {"stra\xC3\x9F"
     "e",
     octet},
    {"\xC3\xA9.txt", plain},
    {"_.txt", plain},
    // Names that differ only in punctuation or case, and names that a
    // renamed one would take.
    {"p-q.txt", plain},
    {"p_q.txt", plain},
    {"p.q.txt", plain},
    {"p q.txt", plain},
    {"p+q.txt", plain},
    {"p_q_txt", octet},
    {"p_q_txt_2", octet},
    {"P-Q.txt", plain},
    {"p_q_txt_3", octet},
    // C++ keywords, alternative tokens and names the generated code uses.
    {"int", octet},
    {"class", octet},
    {"namespace", octet},
    {"co_await", octet},
    {"and", octet},
    {"nullptr", octet},
    {"this", octet},
    {"operator", octet},
    {"all", octet},
    {"all_length", octet},
    {"sort_all", octet},
    {"ko_resource", octet},
    {"main", octet},
    {"std", octet},
    {"final", octet},
    {"import", octet},
    {"module", octet},
    // As long as a name may be.
    {std::string(251, 'L') + ".txt", plain},
    {[] {
         std::string s;
         for (int i = 0; i < 127; ++i)
             s += "\xC3\xA9";
         return s;
     }(),
     octet},
};

// Directory names, Latin-1 throughout; each directory holds x.txt.
const std::vector<std::string> latin1_dir_names = {
    "dir with space",
    "new\nline",
    "tab\t",
    "caf\xC3\xA9",
    "struct",
    "3d",
    "3-d",
    ".git",
    "d.txt",
    "%s%n",
    "a\\b",
    "dir\\",
    "--",
    "p-q",
    "p_q",
    "**",
    "??",
    "\"q\"",
    "\xC3\xBF\xC3\xBF",
    "qsort",
    "size_t",
    "ko_res",
    "co_yield",
    "x_txt",
    "n_x_txt",
};

// Names with a character above U+00FF, or bytes that are not UTF-8: they
// have no 8-bit form for the generated text.
const std::vector<std::string> wide_file_names = {
    "\xC4\x80.txt",                 // U+0100
    "\xE6\x97\xA5\xE6\x9C\xAC.txt", // U+65E5 U+672C
    "\xF0\x9F\x98\x80",             // U+1F600, a surrogate pair
    "\xEF\xBF\xBD",                 // U+FFFD
    "caf\xE9.txt",                  // Latin-1 bytes, not UTF-8
    "\xFF",
    "\xC0\xAF",     // an overlong '/'
    "\xED\xA0\x80", // an encoded surrogate
    "\x80",
    "trunc\xC3",
    std::string(255, '\xE9'),
};
const std::vector<std::string> wide_dir_names = {"\xE6\x97\xA5", "\xE9", "\xC4\x80"};

// Never walked, and files never embedded: no message for any of them.
const std::vector<std::string> skipped_file_names = {"..x",        "...",  "_",     "~",
                                                     "resource.h", "x.rc", "x.aps", ".DS_Store"};
const std::vector<std::string> skipped_dir_names = {"..d", "...."};

// Builds the tree under n/ and says what a run over it must give.
void make_name_tree(const fs::path& d, std::vector<test::expected_record>& records,
                    std::vector<message>& messages, tally& t) {
    for (const named& f : latin1_file_names) {
        test::write_file(d / "n" / f.name, content(f.name, f.name.size() * 3));
        records.push_back({"n/" + f.name, f.content_type, 2});
        ++t.inputs;
    }
    for (const std::string& dir : latin1_dir_names) {
        test::write_file(d / "n" / dir / "x.txt", content(dir, 77));
        records.push_back({"n/" + dir + "/x.txt", plain, 2});
        ++t.inputs;
    }
    for (const std::string& f : wide_file_names) {
        test::write_file(d / "n" / f, content(f, 5));
        messages.push_back(
            {"failed to prepare flat_name to filter allowed names and extensions [" + f + "]\n"});
        ++t.inputs, ++t.failures;
    }
    for (const std::string& dir : wide_dir_names) {
        // The directory's own namespace fails, and so does every file below
        // it, by its path; a subdirectory with a plain name still opens.
        test::write_file(d / "n" / dir / "x.txt", "x");
        test::write_file(d / "n" / dir / "sub" / "y.txt", "y");
        messages.push_back({"failed to prepare name of nested namespace [" + dir + "]\n"});
        messages.push_back({"failed to prepare name [n/" + dir + "/x.txt]\n"});
        messages.push_back({"failed to prepare name [n/" + dir + "/sub/y.txt]\n"});
        ++t.inputs, ++t.failures;
    }
    for (const std::string& f : skipped_file_names) {
        test::write_file(d / "n" / f, "skipped");
        ++t.inputs;
    }
    for (const std::string& dir : skipped_dir_names) {
        test::write_file(d / "n" / dir / "x.txt", "skipped");
        ++t.inputs;
    }
}

TEST(campaign, awkward_names_are_embedded_or_reported_by_name) {
    tally t("names");
    test::temp_dir dir;
    std::vector<test::expected_record> records;
    std::vector<message> messages;
    make_name_tree(dir.path(), records, messages, t);
    // Once with records named after their paths, once after their files.
    for (const char* flat : {"", "-f"}) {
        std::string stem = *flat ? "flat" : "site";
        std::vector<std::string> args{"-q"};
        if (*flat) args.push_back(flat);
        args.push_back(stem + ".cpp");
        args.push_back("n");
        test::run_result r = test::run_exe(args, dir.path(), bounded());
        SCOPED_TRACE(stem);
        audit(r, messages, t);
        test::round_trip rt{dir.path(), stem, {"n"}, records};
        prove(rt);
    }
}

// The same kinds of names at the top: every directory found there is a
// namespace of its own with its own index and sort line, next to the
// records of the files found there. The run's own output lies among them.
TEST(campaign, awkward_names_at_the_top_level) {
    tally t("names at the top");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    struct top_dir {
        std::string name;
        std::string ns;       // its namespace
        unsigned root_offset; // its length, and one: records point past it
    };
    const std::vector<top_dir> dirs = {
        {"a\\b", "a_b", 4},
        {"dir\\", "dir_", 5},
        {"p-q", "p_q_2", 4},
        {"p.q", "p_q_3", 4},
        {"p_q", "p_q_4", 4},
        {"class", "class_", 6},
        {"3d", "_d", 3},
        {"all", "all_", 4},
        {"sort_all", "sort_all_", 9},
        {"caf\xC3\xA9", "caf_", 5},
        {"new\nline", "new_line", 9},
        {"%s%n", "_s_n", 5},
        {".git", "_git", 5},
        {"ko_res_data", "ko_res_data_", 12},
        {"x y", "x_y", 4},
        {"\xC3\xBF", "_", 2},
    };
    const std::vector<named> files = {{"a b.txt", plain},
                                      {"nl\nfile", octet},
                                      {"%s%d", octet},
                                      {"int", octet},
                                      {"1.txt", plain},
                                      {"caf\xC3\xA9.txt", plain},
                                      {"-x", octet},
                                      // Its record takes p_q before the directories come.
                                      {"p q", octet},
                                      {"all_length", octet},
                                      {"qsort", octet},
                                      {"ko_resource", octet},
                                      {"\\lead.txt", plain},
                                      {"trail\\", octet}};
    test::round_trip rt{d, "site", {}, {}};
    for (const top_dir& td : dirs) {
        test::write_file(d / td.name / "x.txt", content(td.name, 33));
        rt.namespaces.push_back(td.ns);
        rt.records.push_back({td.name + "/x.txt", plain, td.root_offset});
        ++t.inputs;
    }
    for (const named& f : files) {
        test::write_file(d / f.name, content(f.name, 21));
        rt.records.push_back({f.name, f.content_type, 0});
        ++t.inputs;
    }
    // Its data array takes the name of x y/x.txt's, and yields.
    test::write_file(d / "x_y_x.txt", "x");
    rt.records.push_back({"x_y_x.txt", plain, 0});
    // Directories whose index stays empty: nothing in them, nothing that
    // can be embedded, only what is skipped.
    fs::create_directories(d / "emptytop");
    fs::create_directories(d / "fifotop");
    ASSERT_EQ(::mkfifo((d / "fifotop" / "f").c_str(), 0644), 0);
    test::write_file(d / "skiptop/resource.h", "skipped");
    test::write_file(d / "widetop/\xE6\x97\xA5", "x");
    for (const char* ns : {"emptytop", "fifotop", "skiptop", "widetop"})
        rt.namespaces.push_back(ns);
    test::write_file(d / "\xE6\x97\xA5" / "x.txt", "x");
    t.inputs += 7, t.failures += 3;
    audit(test::run_exe({"-q", "site.cpp", "*"}, d, bounded()),
          {{"failed to prepare name of nested namespace [\xE6\x97\xA5]\n"},
           {"failed to prepare name [\xE6\x97\xA5/x.txt]\n"},
           {"not a regular file [fifotop/f]\n"},
           {"failed to prepare flat_name to filter allowed names and extensions [\xE6\x97\xA5]\n"}},
          t);
    prove(rt);
}

// Names of the enumerators the records are initialised with: a record or
// namespace of that name must not hide the enumerator from the records
// that use it.
TEST(campaign, names_of_the_enumerators_the_records_use) {
    tally t("enumerator names");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    std::vector<test::expected_record> records;
    for (const char* name : {"HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM",
                             "HTTP_CONTENT_TYPE_TEXT_PLAIN", "TXT_ENCODING_ANSI"}) {
        // At the root, where every record of the root sees it, and as a
        // directory beside files of that type.
        test::write_file(d / name, name);
        test::write_file(d / "m" / name / "x.txt", name);
        test::write_file(d / "m" / name / "y", name);
        records.push_back({name, octet, 0});
        records.push_back({std::string("m/") + name + "/x.txt", plain, 2});
        records.push_back({std::string("m/") + name + "/y", octet, 2});
        t.inputs += 3;
    }
    std::vector<std::string> args{"-q", "site.cpp", "m"};
    for (const auto& r : records)
        if (r.root_offset == 0) args.push_back(r.path);
    audit(test::run_exe(args, d, bounded()), {}, t);
    prove({d, "site", {"m"}, records});
    // Records named after their files meet the enumerators in every
    // namespace.
    args[1] = "-f";
    args.insert(args.begin() + 2, "flat.cpp");
    audit(test::run_exe(args, d, bounded()), {}, t);
    prove({d, "flat", {"m"}, records});
}

// A directory named like the one it is in (www/www, docs/docs): the index
// of the top directory still names each record by the right path.
TEST(campaign, directories_named_like_the_directory_they_are_in) {
    tally t("repeated directory names");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    const std::vector<test::expected_record> records = {
        {"www/www/index.html", html, 4}, {"www/www/www/x.txt", plain, 4},
        {"www/a/www/y.txt", plain, 4},   {"a/a/a/a", octet, 2},
        {"a/a/a_a", octet, 2},           {"a/a_a", octet, 2},
    };
    for (const auto& r : records) {
        test::write_file(d / r.path, content(r.path, 10));
        ++t.inputs;
    }
    for (const char* flat : {"", "-f"}) {
        std::string stem = *flat ? "flat" : "site";
        SCOPED_TRACE(stem);
        std::vector<std::string> args{"-q"};
        if (*flat) args.push_back(flat);
        args.insert(args.end(), {stem + ".cpp", "www", "a"});
        audit(test::run_exe(args, d, bounded()), {}, t);
        prove({d, stem, {"www", "a"}, records});
    }
}

} // namespace

namespace {

// Names that the server's own headers define as macros: the C library's
// (NULL, EXIT_SUCCESS, ...) and the compiler's (__LINE__, and linux and
// unix in the GNU dialects that build systems choose by default). A file
// or directory of such a name must still give a pair that compiles.
TEST(campaign, names_that_are_macros_of_the_servers_headers) {
    tally t("macro names");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    std::vector<test::expected_record> records;
    for (const char* name : {"NULL", "EXIT_SUCCESS", "EXIT_FAILURE", "RAND_MAX", "SIZE_MAX",
                             "INT32_MAX", "__LINE__", "__FILE__", "__cplusplus", "linux", "unix"}) {
        // A file at the root, and a directory holding one.
        test::write_file(d / name, name);
        test::write_file(d / "m" / name / "x.txt", name);
        records.push_back({name, octet, 0});
        records.push_back({std::string("m/") + name + "/x.txt", plain, 2});
        t.inputs += 2;
    }
    std::vector<std::string> args{"-q", "site.cpp", "m"};
    for (const auto& r : records)
        if (r.root_offset == 0) args.push_back(r.path);
    test::run_result r = test::run_exe(args, d, bounded());
    audit(r, {}, t);
    test::round_trip rt{d, "site", {"m"}, records};
    prove(rt);
    rt.standard = "gnu++17";
    prove(rt);
}

} // namespace
