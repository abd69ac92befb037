// A campaign of hostile inputs: trees with every awkward name the file
// system holds, sizes around every boundary, entries that cannot be read,
// things that are not files, files that change while they are read, trees
// as deep as the system goes, and outputs that run into a full disk.
//
// For every input the tool must end by itself (a child process, killed
// after a bound), never crash, give each failure its message and exit 2;
// and everything it did not report as left out must compile with g++ and
// clang++ and hold every byte (the consumer checker proves it). Each class
// prints its figures when it ends: inputs tried, failures reported,
// crashes and hangs.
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

#include "support/child.h"
#include "support/consumer.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// Content type indexes, from the table of extensions.
constexpr int octet = 8, html = 91, plain = 96;
constexpr std::size_t block = 2 * 1024 * 1024;
// The bound on every run of the tool; a run that takes longer hangs.
constexpr double bound_seconds = 60;
// The bound where a run over a few small files is expected to hang if it
// waits for what never comes.
constexpr double hang_seconds = 5;

// ---------------------------------------------------------------- helpers

// Bytes that differ from file to file and are the same in every run:
// seeded by the name.
std::string content(const std::string& name, std::size_t n) {
    std::uint32_t seed = 2166136261u;
    for (unsigned char c : name)
        seed = (seed ^ c) * 16777619u;
    return test::random_bytes(n, seed);
}

// Figures of one class of inputs, printed when the test ends so that they
// can be quoted.
class tally {
  public:
    explicit tally(const char* name) : name_(name) {}
    ~tally() {
        std::printf("[ campaign ] %-26s inputs %5d  runs %4d  failures reported %5d  "
                    "crashes %d  hangs %d\n",
                    name_, inputs, runs, failures, crashes, hangs);
        std::fflush(stdout);
        testing::Test::RecordProperty(std::string(name_) + ".inputs", inputs);
        testing::Test::RecordProperty(std::string(name_) + ".failures", failures);
        testing::Test::RecordProperty(std::string(name_) + ".crashes", crashes);
        testing::Test::RecordProperty(std::string(name_) + ".hangs", hangs);
    }
    // Counts a run; false when it crashed or hung.
    bool ran(const test::run_result& r) {
        ++runs;
        crashes += test::crashed(r);
        hangs += test::hung(r);
        return !test::crashed(r) && !test::hung(r);
    }
    int inputs = 0;
    int failures = 0;

  private:
    const char* name_;
    int runs = 0, crashes = 0, hangs = 0;
};

// A message the run must print: the whole text, or its start when the rest
// of the line is the system's wording of an error. Where two wordings
// are as right as each other, the other one is accepted as well.
struct message {
    std::string text;
    bool to_line_end = false;
    std::string or_else = "";
};

// The caption of a failed open: "open(<path>)", the path cut after 502
// units and marked with "..." (every path here is ASCII where that counts).
message open_failed(const std::string& path) {
    std::string shown = path.size() > 502 ? path.substr(0, 502) + "..." : path;
    return {"open(" + shown + ")\n   ^ERROR: ", true};
}
message open_failed(const std::string& path, unsigned code) {
    message m = open_failed(path);
    m.text += std::to_string(code) + ", ";
    return m;
}
message cannot_open(const std::string& path) {
    return {"cannot open SRC [" + path + "]\n"};
}

// Takes each expected message out of the output, once each, then every
// line that says a name was renamed (not a failure); returns what is
// left. Messages not found are added to missing.
std::string unaccounted(std::string out, const std::vector<message>& expected,
                        std::vector<std::string>& missing) {
    for (const message& m : expected) {
        std::size_t at = out.find(m.text);
        std::size_t end = at + m.text.size();
        if (at == std::string::npos && !m.or_else.empty()) {
            at = out.find(m.or_else);
            end = at + m.or_else.size();
            if (at != std::string::npos) {
                out.erase(at, end - at);
                continue;
            }
        }
        if (at == std::string::npos) {
            missing.push_back(m.text);
            continue;
        }
        if (m.to_line_end) {
            std::size_t nl = out.find('\n', end);
            end = nl == std::string::npos ? out.size() : nl + 1;
        }
        out.erase(at, end - at);
    }
    for (std::size_t at; (at = out.find("renamed duplicate name [")) != std::string::npos;) {
        std::size_t to = out.find("] to [", at);
        std::size_t end = to == std::string::npos ? std::string::npos : out.find("]\n", to);
        if (end == std::string::npos) break;
        out.erase(at, end + 2 - at);
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += "  <" + l + ">\n";
    return s;
}

// The verdict on a quiet run: it ended by itself, its exit code is 2
// exactly when something was left out, every expected message is there,
// and nothing else is but renamed-name lines and the final line.
void audit(const test::run_result& r, const std::vector<message>& expected, tally& t) {
    ASSERT_TRUE(t.ran(r)) << "exit " << r.exit_code << "\n" << r.out << r.err;
    EXPECT_EQ(r.exit_code, expected.empty() ? 0 : 2) << r.out;
    std::vector<std::string> missing;
    std::string rest = unaccounted(r.out, expected, missing);
    EXPECT_TRUE(missing.empty()) << "messages not printed:\n"
                                 << joined(missing) << "--- output:\n"
                                 << r.out;
    EXPECT_EQ(rest, expected.empty() ? "" : "\n[FAILED]\n\n")
        << "output not accounted for; the whole output:\n"
        << r.out;
}

// Compiles the pair with every compiler and proves every record.
void prove(const test::round_trip& rt) {
    std::vector<std::string> cxx = test::compilers();
    ASSERT_FALSE(cxx.empty()) << "no C++ compiler found";
    for (const std::string& c : cxx)
        EXPECT_EQ(test::check_round_trip(rt, c), "") << c;
}

test::child_options bounded(double seconds = bound_seconds) {
    test::child_options o;
    o.timeout_seconds = seconds;
    return o;
}

// Trees deeper than a path may be long: made, and removed, one level at a
// time through directory descriptors, at most two open at once, so that a
// tree deeper than the usual limit of 1,024 open files is made and removed
// as well.
//
// Makes base/names[0]/names[1]/..., with the named files at their levels
// (level 0 is base itself).
void make_chain(const fs::path& base, const std::vector<std::string>& names,
                const std::vector<std::pair<std::size_t, std::string>>& files) {
    fs::create_directories(base);
    int dir_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_fd, 0);
    for (std::size_t level = 0;; ++level) {
        for (const auto& [at, name] : files) {
            if (at != level) continue;
            int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0) << name << " at level " << level;
            std::string bytes = content(name + std::to_string(level), 100 + level);
            ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::close(fd);
        }
        if (level == names.size()) break;
        ASSERT_EQ(::mkdirat(dir_fd, names[level].c_str(), 0755), 0) << level;
        int next = ::openat(dir_fd, names[level].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0) << level;
        ::close(dir_fd);
        dir_fd = next;
    }
    ::close(dir_fd);
}

// The name of one entry of the directory open as dir_fd other than "." and
// "..", or "" when it has none.
std::string first_entry(int dir_fd) {
    // A descriptor of its own: a duplicate would share the position that
    // an earlier listing of the directory left behind.
    int own = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = own < 0 ? nullptr : ::fdopendir(own);
    if (!d) {
        if (own >= 0) ::close(own);
        return "";
    }
    std::string name;
    while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            name = e->d_name;
            break;
        }
    ::closedir(d);
    return name;
}

// Removes everything below the directory open as top_fd: goes down into
// each directory, removes its entries and climbs back through "..",
// remembering only the names on the way. Stops at the first entry it cannot
// remove.
void remove_below(int top_fd) {
    int dir_fd = ::dup(top_fd);
    std::vector<std::string> names; // from top_fd down to dir_fd
    while (dir_fd >= 0) {
        std::string entry = first_entry(dir_fd);
        if (!entry.empty()) {
            int sub =
                ::openat(dir_fd, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                if (::unlinkat(dir_fd, entry.c_str(), 0) != 0) break;
                continue;
            }
            ::close(dir_fd);
            dir_fd = sub;
            names.push_back(entry);
            continue;
        }
        if (names.empty()) break;
        int parent = ::openat(dir_fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dir_fd);
        dir_fd = parent;
        if (dir_fd < 0 || ::unlinkat(dir_fd, names.back().c_str(), AT_REMOVEDIR) != 0) break;
        names.pop_back();
    }
    if (dir_fd >= 0) ::close(dir_fd);
}

// Removes everything below dir, however deep, before the temporary
// directory's own clean-up (which goes by whole paths) runs.
struct deep_cleanup {
    fs::path dir;
    ~deep_cleanup() {
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        remove_below(fd);
        ::close(fd);
    }
};

} // namespace

namespace {

// ------------------------------------------------------------------ names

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

// ------------------------------------------------------------------ sizes

TEST(campaign, sizes_around_every_boundary_hold_every_byte) {
    tally t("sizes");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    std::vector<test::expected_record> small, large;
    auto file = [&](std::vector<test::expected_record>& into, const std::string& path,
                    const std::string& bytes) {
        test::write_file(d / path, bytes);
        into.push_back({path, octet, 2});
        ++t.inputs;
    };
    // Around a value and a line of 400 values.
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 3199, 3200, 3201, 3208, 3209})
        file(small, "s/z" + std::to_string(n) + ".bin", content("size" + std::to_string(n), n));
    // Byte order marks alone, cut short, and with one byte after them.
    file(small, "s/bom8.bin", "\xEF\xBB\xBF");
    file(small, "s/bom8_1.bin", "\xEF\xBB\xBFx");
    file(small, "s/bom8_cut.bin", "\xEF\xBB");
    file(small, "s/bom16le.bin", "\xFF\xFE");
    file(small, "s/bom16le_1.bin", "\xFF\xFEx");
    file(small, "s/bom16be.bin", "\xFE\xFF");
    // Zeros, which are also the padding of the last value.
    file(small, "s/zeros.bin", std::string(4099, '\0'));
    fs::create_directories(d / "s" / "empty dir");
    ++t.inputs;
    // Around the 2 MiB block the file is read in: one short block, one
    // whole one, and a second block of nine bytes behind a byte order mark.
    file(large, "l/under.bin", content("under", block - 1));
    file(large, "l/block.bin", content("block", block));
    file(large, "l/over.bin", "\xEF\xBB\xBF" + content("over", block + 6));

    // Little-endian over all of them; big-endian over the small ones.
    audit(test::run_exe({"-q", "site.cpp", "s", "l"}, d, bounded()), {}, t);
    std::vector<test::expected_record> all = small;
    all.insert(all.end(), large.begin(), large.end());
    prove({d, "site", {"s", "l"}, all});
    audit(test::run_exe({"-q", "-b", "big.cpp", "s"}, d, bounded()), {}, t);
    test::round_trip rt{d, "big", {"s"}, small};
    rt.big_endian = true;
    prove(rt);
}

// Files the record's 32-bit sizes cannot describe are refused by name,
// before anything of them is read. They are sparse: nothing is stored.
TEST(campaign, files_too_large_for_the_record_are_refused) {
    tally t("too large");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    test::write_file(d / "h/small.txt", "small");
    ++t.inputs;
    std::vector<message> messages;
    for (auto [name, size] : {std::pair<const char*, long long>{"h/max.bin", 0xFFFFFFFFLL},
                              {"h/four.bin", 0x100000000LL},
                              {"h/eight_and_five.bin", 0x200000005LL}}) {
        test::write_file(d / name, "");
        if (::truncate((d / name).c_str(), size) != 0)
            GTEST_SKIP() << "this file system holds no file of " << size << " bytes";
        struct stat st;
        ASSERT_EQ(::stat((d / name).c_str(), &st), 0);
        if (st.st_blocks > 64) GTEST_SKIP() << "this file system stores no sparse files";
        messages.push_back({std::string("file too large to embed [") + name + "]\n"});
        ++t.inputs, ++t.failures;
    }
    audit(test::run_exe({"-q", "site.cpp", "h"}, d, bounded()), messages, t);
    prove({d, "site", {"h"}, {{"h/small.txt", plain, 2}}});
}

} // namespace

namespace {

// ------------------------------------------------------- cannot be read

// Handles of the files a replaced call singles out; a handle number that is
// used again for another file no longer counts.
struct victims {
    static constexpr int count = 8;
    const char16_t* names[count] = {};
    sys::handle handles[count] = {};
    int reads[count] = {};

    void track(const char16_t* name, sys::handle h) {
        for (int i = 0; i < count; ++i) {
            if (names[i] && std::u16string(name) == names[i]) {
                handles[i] = h;
                reads[i] = 0;
            } else if (handles[i] == h) {
                handles[i] = sys::invalid_handle;
            }
        }
    }
    int which(sys::handle h) const {
        for (int i = 0; i < count; ++i)
            if (names[i] && handles[i] == h && h != sys::invalid_handle) return i;
        return -1;
    }
};
victims picked;

sys::handle tracked_create(const char16_t* n, std::uint32_t a, std::uint32_t d, std::uint32_t f) {
    sys::handle h = sys::native_api().create_file(n, a, d, f);
    picked.track(n, h);
    return h;
}

TEST(campaign, files_and_directories_the_system_refuses_to_read) {
    tally t("refused (injected)");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    std::vector<test::expected_record> records;
    auto file = [&](const std::string& path) {
        test::write_file(d / path, content(path, 300));
        records.push_back({path, plain, 2});
        ++t.inputs;
    };
    file("r/a.txt");
    file("r/sub/b.txt");
    file("r/z.txt");
    test::write_file(d / "r/denied.txt", "d");
    test::write_file(d / "r/busy.txt", "b");
    test::write_file(d / "r/closed/c.txt", "c");
    test::write_file(d / "r/closed/deeper/e.txt", "e");
    test::write_file(d / "r/nosize.txt", "n");
    test::write_file(d / "r/noread.txt", "n");
    test::write_file(d / "r/sub/denied2.txt", "n");
    t.inputs += 6;
    t.failures += 6;
    std::vector<message> messages = {open_failed("r/denied.txt", 5),
                                     cannot_open("r/denied.txt"),
                                     open_failed("r/busy.txt", 32),
                                     cannot_open("r/busy.txt"),
                                     open_failed("r/sub/denied2.txt", 5),
                                     cannot_open("r/sub/denied2.txt"),
                                     {"h_dir(r/closed/*) failed: 5\n"},
                                     // In a quiet run the file is named on the line
                                     // before these two messages.
                                     {" r/nosize.txt\nfailed to get file size of h_src\n"},
                                     {" r/noread.txt\ncannot read h_src\n"}};

    test::child_options o = bounded();
    o.setup = [] {
        picked = victims{};
        picked.names[0] = u"r/nosize.txt";
        picked.names[1] = u"r/noread.txt";
        sys::api().create_file = [](const char16_t* n, std::uint32_t a, std::uint32_t disp,
                                    std::uint32_t f) -> sys::handle {
            std::u16string name(n);
            if (name == u"r/denied.txt" || name == u"r/sub/denied2.txt") {
                sys::api().set_last_error(sys::error_access_denied);
                return sys::invalid_handle;
            }
            if (name == u"r/busy.txt") {
                sys::api().set_last_error(sys::error_sharing_violation);
                return sys::invalid_handle;
            }
            return tracked_create(n, a, disp, f);
        };
        sys::api().find_first = [](const char16_t* p, sys::find_data* out) -> sys::handle {
            if (std::u16string(p) == u"r/closed/*") {
                sys::api().set_last_error(sys::error_access_denied);
                return sys::invalid_handle;
            }
            return sys::native_api().find_first(p, out);
        };
        sys::api().get_file_size = [](sys::handle h, std::int64_t* s) {
            if (picked.which(h) != 0) return sys::native_api().get_file_size(h, s);
            sys::api().set_last_error(sys::error_access_denied);
            return false;
        };
        sys::api().read_file = [](sys::handle h, void* b, std::uint32_t n, std::uint32_t* done) {
            if (picked.which(h) != 1) return sys::native_api().read_file(h, b, n, done);
            *done = 0;
            sys::api().set_last_error(sys::error_access_denied);
            return false;
        };
    };
    audit(test::run_forked({"-q", "site.cpp", "r"}, d, o), messages, t);
    prove({d, "site", {"r"}, records});
}

// What the system itself refuses, by permission bits. Root passes them, so
// the tool then runs as another user.
TEST(campaign, permission_bits_that_keep_the_tool_out) {
    tally t("refused (permissions)");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    std::vector<test::expected_record> records;
    auto file = [&](const std::string& path) {
        test::write_file(d / path, content(path, 200));
        records.push_back({path, plain, 2});
        ++t.inputs;
    };
    file("p/a.txt");
    file("p/open/b.txt");
    test::write_file(d / "p/unreadable.txt", "u");
    test::write_file(d / "p/writeonly.txt", "w");
    test::write_file(d / "p/shut/c.txt", "c");
    test::write_file(d / "p/listonly/e.txt", "e");
    test::write_file(d / "p/listonly/inner/f.txt", "f");
    test::write_file(d / "p/searchonly/g.txt", "g");
    t.inputs += 6;
    t.failures += 6;

    test::child_options o = bounded();
    if (::geteuid() == 0) {
        // Everything belongs to the user the tool runs as, as it would for
        // a build that does not run as root.
        o.uid = o.gid = 65534;
        for (const auto& e : fs::recursive_directory_iterator(d))
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
        ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
    }
    fs::permissions(d / "p/unreadable.txt", fs::perms::none);
    fs::permissions(d / "p/writeonly.txt", fs::perms::owner_write);
    fs::permissions(d / "p/shut", fs::perms::none);
    // Entries can be listed but not reached.
    fs::permissions(d / "p/listonly", fs::perms::owner_read);
    // Entries can be reached but not listed.
    fs::permissions(d / "p/searchonly", fs::perms::owner_exec);
    std::vector<message> messages = {
        open_failed("p/unreadable.txt", 5),    cannot_open("p/unreadable.txt"),
        open_failed("p/writeonly.txt", 5),     cannot_open("p/writeonly.txt"),
        {"h_dir(p/shut/*) failed: 5\n"},       open_failed("p/listonly/e.txt", 5),
        cannot_open("p/listonly/e.txt"),       {"h_dir(p/listonly/inner/*) failed: 5\n"},
        {"h_dir(p/searchonly/*) failed: 5\n"},
    };
    test::run_result r = test::run_forked({"-q", "site.cpp", "p"}, d, o);
    // Give the checker back what it reads.
    fs::permissions(d / "p/listonly", fs::perms::owner_all);
    audit(r, messages, t);
    prove({d, "site", {"p"}, records});
}

} // namespace

namespace {

// ------------------------------------------------------ not plain files

// A socket bound at path, open while the object lives.
struct bound_socket {
    int fd = -1;
    explicit bound_socket(const fs::path& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string p = path.string();
        if (p.size() >= sizeof addr.sun_path) return;
        std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~bound_socket() {
        if (fd >= 0) ::close(fd);
    }
};

TEST(campaign, fifos_sockets_devices_and_link_loops) {
    tally t("not plain files");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    const fs::path x = d / "x";
    std::vector<test::expected_record> records = {
        {"x/ok.txt", plain, 2},    {"x/alias.txt", plain, 2},  {"x/outside/o.txt", plain, 2},
        {"x/sub/s.txt", plain, 2}, {"x/twin/s.txt", plain, 2},
    };
    test::write_file(x / "ok.txt", "ok");
    test::write_file(d / "elsewhere/o.txt", "outside");
    test::write_file(x / "sub/s.txt", "sub");
    fs::create_symlink("ok.txt", x / "alias.txt");
    fs::create_directory_symlink("../elsewhere", x / "outside");
    // A second way into a directory that is not an ancestor is walked.
    fs::create_directory_symlink("sub", x / "twin");
    t.inputs += 7;

    ASSERT_EQ(::mkfifo((x / "fifo").c_str(), 0644), 0);
    bound_socket sock(x / "sock");
    ASSERT_GE(sock.fd, 0);
    fs::create_symlink("/dev/null", x / "null");
    fs::create_symlink("/dev/zero", x / "zero");
    fs::create_symlink("fifo", x / "to_fifo");
    // Links back up the walk.
    fs::create_directory_symlink("..", x / "sub/up");
    fs::create_directory_symlink(".", x / "here");
    // Links that go nowhere.
    fs::create_symlink("me", x / "me");
    fs::create_symlink("pong", x / "ping");
    fs::create_symlink("ping", x / "pong");
    fs::create_symlink("nowhere", x / "dangling");
    // The run's own output, reached through a link and through a second
    // name of the same file: never embedded, and no failure.
    test::write_file(d / "site.cpp", "");
    fs::create_symlink("../site.cpp", x / "out_link");
    fs::create_hard_link(d / "site.cpp", x / "out_hard");
    t.inputs += 13;
    t.failures += 11;
    std::vector<message> messages = {
        {"not a regular file [x/fifo]\n"},
        {"not a regular file [x/sock]\n"},
        {"not a regular file [x/null]\n"},
        {"not a regular file [x/zero]\n"},
        {"not a regular file [x/to_fifo]\n"},
        {"directory loop skipped [x/sub/up]\n"},
        {"directory loop skipped [x/twin/up]\n"},
        {"directory loop skipped [x/here]\n"},
        open_failed("x/me", 1921),
        cannot_open("x/me"),
        open_failed("x/ping", 1921),
        cannot_open("x/ping"),
        open_failed("x/pong", 1921),
        cannot_open("x/pong"),
        open_failed("x/dangling", 2),
        cannot_open("x/dangling"),
    };
    audit(test::run_exe({"-q", "site.cpp", "x"}, d, bounded()), messages, t);
    prove({d, "site", {"x"}, records});
}

} // namespace

namespace {

// -------------------------------------------- changes while being read

TEST(campaign, files_that_vanish_or_shrink_between_listing_and_reading) {
    tally t("changing files");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    std::vector<test::expected_record> records = {
        {"c/a.txt", plain, 2},
        {"c/gone_after_open.txt", plain, 2},
        {"c/z.txt", plain, 2},
        // Reported as changed: their records may stay, and are not proven.
        {"c/shrunk.bin", octet, 2, false},
        {"c/cut.bin", octet, 2, false},
        {"c/cut_in_second_block.bin", octet, 2, false},
    };
    for (const char* f : {"c/a.txt", "c/gone_before_open.txt", "c/z.txt"})
        test::write_file(d / f, content(f, 500));
    const std::string after_open = content("after open", 3000);
    test::write_file(d / "c/gone_after_open.txt", after_open);
    test::write_file(d / "c/shrunk.bin", content("shrunk", 5000));
    test::write_file(d / "c/cut.bin", content("cut", 3000));
    test::write_file(d / "c/cut_in_second_block.bin", content("second", block + 100));
    test::write_file(d / "c/became_dir.txt", "d");
    test::write_file(d / "c/gone_dir/x.txt", "x");
    test::write_file(d / "c/dir_became_file/x.txt", "x");
    t.inputs += 10;
    t.failures += 7;
    std::vector<message> messages = {
        open_failed("c/gone_before_open.txt", 2),
        cannot_open("c/gone_before_open.txt"),
        {"source changed while reading [c/shrunk.bin]\n"},
        {"source changed while reading [c/cut.bin]\n"},
        {"source changed while reading [c/cut_in_second_block.bin]\n"},
        // A directory opens for reading, and then cannot be read; or it is
        // seen for what it is.
        {" c/became_dir.txt\ncannot read h_src\n", false,
         "not a regular file [c/became_dir.txt]\n"},
        {"h_dir(c/gone_dir/*) failed: 3\n"},
        {"h_dir(c/dir_became_file/*) failed: 3\n"},
    };
    long long after_open_time = 1500000000;
    test::set_mtime(d / "c/gone_after_open.txt", after_open_time);

    test::child_options o = bounded();
    o.setup = [] {
        picked = victims{};
        picked.names[0] = u"c/shrunk.bin";
        picked.names[1] = u"c/cut.bin";
        picked.names[2] = u"c/cut_in_second_block.bin";
        sys::api().create_file = [](const char16_t* n, std::uint32_t a, std::uint32_t disp,
                                    std::uint32_t f) -> sys::handle {
            std::u16string name(n);
            if (name == u"c/gone_before_open.txt") ::unlink("c/gone_before_open.txt");
            if (name == u"c/became_dir.txt") {
                ::unlink("c/became_dir.txt");
                ::mkdir("c/became_dir.txt", 0755);
            }
            sys::handle h = tracked_create(n, a, disp, f);
            if (name == u"c/gone_after_open.txt") ::unlink("c/gone_after_open.txt");
            return h;
        };
        sys::api().get_file_size = [](sys::handle h, std::int64_t* s) {
            bool ok = sys::native_api().get_file_size(h, s);
            // Cut on disk after its size was taken.
            if (picked.which(h) == 0) (void)::truncate("c/shrunk.bin", 1000);
            return ok;
        };
        sys::api().read_file = [](sys::handle h, void* b, std::uint32_t n, std::uint32_t* done) {
            bool ok = sys::native_api().read_file(h, b, n, done);
            int v = picked.which(h);
            if (v == 1 && *done > 100) *done = 100;
            if (v == 2 && ++picked.reads[2] == 2) *done = 0;
            return ok;
        };
        sys::api().find_first = [](const char16_t* p, sys::find_data* out) -> sys::handle {
            std::u16string pattern(p);
            std::error_code ec;
            if (pattern == u"c/gone_dir/*") fs::remove_all("c/gone_dir", ec);
            if (pattern == u"c/dir_became_file/*") {
                fs::remove_all("c/dir_became_file", ec);
                test::write_file("c/dir_became_file", "now a file");
            }
            return sys::native_api().find_first(p, out);
        };
    };
    audit(test::run_forked({"-q", "site.cpp", "c"}, d, o), messages, t);
    // The file that went after it was opened was read whole; it comes
    // back for the checker as it was.
    test::write_file(d / "c/gone_after_open.txt", after_open);
    test::set_mtime(d / "c/gone_after_open.txt", after_open_time);
    prove({d, "site", {"c"}, records});
}

} // namespace

namespace {

// A read that fails after the first block was written out must still
// leave a pair that compiles: the file is reported and left out, and the
// files after it are embedded as usual.
TEST(campaign, a_read_error_after_the_first_block_leaves_a_pair_that_compiles) {
    tally t("read error mid-file");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    test::write_file(d / "e/big.bin", content("big", block + 100));
    test::write_file(d / "e/later.txt", "later");
    t.inputs += 2;
    t.failures += 1;
    test::child_options o = bounded();
    o.setup = [] {
        picked = victims{};
        picked.names[0] = u"e/big.bin";
        sys::api().create_file = tracked_create;
        sys::api().read_file = [](sys::handle h, void* b, std::uint32_t n, std::uint32_t* done) {
            if (picked.which(h) == 0 && ++picked.reads[0] == 2) {
                *done = 0;
                sys::api().set_last_error(sys::error_io_device);
                return false;
            }
            return sys::native_api().read_file(h, b, n, done);
        };
    };
    audit(test::run_forked({"-q", "site.cpp", "e"}, d, o),
          {{" e/big.bin\nfailed to read data 100 bytes remaining\n"}}, t);
    prove({d, "site", {"e"}, {{"e/big.bin", octet, 2, false}, {"e/later.txt", plain, 2}}});
}

// A build runs quiet: then the failure message itself must say which file
// was left out, as the listing line that would name it is not printed.
TEST(campaign, in_a_quiet_run_every_failure_names_what_it_left_out) {
    tally t("quiet failures");
    struct fault {
        const char* what;
        void (*install)();
    };
    const fault faults[] = {
        {"size unknown",
         [] {
             sys::api().get_file_size = [](sys::handle h, std::int64_t* s) {
                 if (picked.which(h) != 0) return sys::native_api().get_file_size(h, s);
                 sys::api().set_last_error(sys::error_access_denied);
                 return false;
             };
         }},
        {"first read fails",
         [] {
             sys::api().read_file = [](sys::handle h, void* b, std::uint32_t n,
                                       std::uint32_t* done) {
                 if (picked.which(h) != 0) return sys::native_api().read_file(h, b, n, done);
                 *done = 0;
                 sys::api().set_last_error(sys::error_io_device);
                 return false;
             };
         }},
        {"second read fails",
         [] {
             sys::api().read_file = [](sys::handle h, void* b, std::uint32_t n,
                                       std::uint32_t* done) {
                 if (picked.which(h) == 0 && ++picked.reads[0] == 2) {
                     *done = 0;
                     sys::api().set_last_error(sys::error_io_device);
                     return false;
                 }
                 return sys::native_api().read_file(h, b, n, done);
             };
         }},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.what);
        test::temp_dir dir;
        test::write_file(dir / "q/victim.bin", content("victim", block + 10));
        ++t.inputs;
        test::child_options o = bounded();
        o.setup = [install = f.install] {
            picked = victims{};
            picked.names[0] = u"q/victim.bin";
            sys::api().create_file = tracked_create;
            install();
        };
        test::run_result r = test::run_forked({"-q", "site.cpp", "q"}, dir.path(), o);
        ASSERT_TRUE(t.ran(r)) << r.out;
        EXPECT_EQ(r.exit_code, 2) << r.out;
        t.failures += r.exit_code == 2;
        EXPECT_NE(r.out.find("q/victim.bin"), std::string::npos) << r.out;
    }
}

// A file that happens to be named like the console ("-", "con", "CON")
// is still a file when a walk finds it.
TEST(campaign, files_named_like_the_console_are_read_from_the_file) {
    tally t("console names");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    for (const char* name : {"-", "con", "CON"}) {
        test::write_file(d / "t" / name, content(name, 40));
        ++t.inputs;
    }
    // Standard input stays open and silent, as a terminal's would: a run
    // that reads it waits.
    test::child_options o = bounded(hang_seconds);
    o.hold_stdin = true;
    // The pair is written among them, and is not embedded itself.
    audit(test::run_exe({"-q", "site.cpp", "*"}, d / "t", o), {}, t);
    prove({d / "t", "site", {}, {{"-", octet, 0}, {"con", octet, 0}, {"CON", octet, 0}}});
}

// A file replaced by a FIFO after it was listed, which another process
// holds open for writing: the run must not wait for that writer.
TEST(campaign, a_file_that_becomes_a_fifo_after_listing_does_not_stall_the_run) {
    tally t("fifo swapped in");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    test::write_file(d / "f/a.txt", "a");
    test::write_file(d / "f/swapped", "s");
    t.inputs += 2;
    test::child_options o = bounded(hang_seconds);
    o.setup = [] {
        sys::api().create_file = [](const char16_t* n, std::uint32_t a, std::uint32_t disp,
                                    std::uint32_t f) -> sys::handle {
            if (std::u16string(n) == u"f/swapped") {
                ::unlink("f/swapped");
                ::mkfifo("f/swapped", 0644);
                // The writer: held open for the rest of the run, never written.
                (void)::open("f/swapped", O_RDWR | O_NONBLOCK | O_CLOEXEC);
            }
            return sys::native_api().create_file(n, a, disp, f);
        };
    };
    test::run_result r = test::run_forked({"-q", "site.cpp", "f"}, d, o);
    ASSERT_TRUE(t.ran(r)) << r.out << r.err;
    EXPECT_EQ(r.exit_code, 2) << r.out;
    t.failures += r.exit_code == 2;
    EXPECT_NE(r.out.find("[f/swapped]"), std::string::npos) << r.out;
    fs::remove(d / "f/swapped");
    prove({d, "site", {"f"}, {{"f/a.txt", plain, 2}}});
}

} // namespace

namespace {

// ------------------------------------------------------------ deep trees

// Counts the '/' in text: the level of the path.
std::size_t level_of(const std::string& path) {
    std::size_t n = 0;
    for (char c : path)
        n += c == '/';
    return n;
}

// A chain of directories named "d" below deep/, with a file f.txt at the
// given levels. Every level the tool walks becomes one nested namespace,
// so the pair compiles only while compilers take the nesting. When the
// tool refuses a directory as too deep, it says so once, by path, and
// what lies above that directory is embedded.
void walk_deep_chain(tally& t, std::size_t levels, const std::vector<std::size_t>& file_levels,
                     bool refusal_required) {
    test::temp_dir dir;
    const fs::path& d = dir.path();
    deep_cleanup cleanup{d / "deep"};
    std::vector<std::pair<std::size_t, std::string>> files;
    for (std::size_t at : file_levels)
        files.push_back({at, "f.txt"});
    make_chain(d / "deep", std::vector<std::string>(levels, "d"), files);
    t.inputs += static_cast<int>(levels + file_levels.size());

    test::run_result r = test::run_exe({"-q", "site.cpp", "deep"}, d, bounded());
    ASSERT_FALSE(test::crashed(r) || test::hung(r)) << r.out.substr(0, 2000);
    const std::string refused = "directory too deep to walk [deep";
    std::size_t at = r.out.find(refused);
    std::size_t limit = levels + 1; // the first level not walked
    std::vector<message> messages;
    if (at != std::string::npos) {
        std::size_t end = r.out.find("]\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string path = r.out.substr(at + refused.size() - 4, end - at - refused.size() + 4);
        limit = level_of(path);
        messages.push_back({"directory too deep to walk [" + path + "]\n"});
        ++t.failures;
    }
    if (refusal_required) {
        EXPECT_NE(at, std::string::npos) << r.out.substr(0, 2000);
    }
    audit(r, messages, t);
    std::vector<test::expected_record> records;
    std::string path = "deep";
    for (std::size_t level = 0; level < limit && level <= levels; ++level) {
        for (std::size_t f : file_levels) {
            if (f == level) records.push_back({path + "/f.txt", plain, 5});
        }
        path += "/d";
    }
    prove({d, "site", {"deep"}, records});
}

TEST(campaign, a_tree_deeper_than_compilers_nest_namespaces) {
    tally t("deep (300 levels)");
    // g++ nests at most 255 namespaces, clang++ 256 brackets; the records
    // sit inside ko_res, the top directory's namespace and one per level.
    walk_deep_chain(t, 300, {0, 1, 100, 200, 252, 253, 254, 255, 256, 300}, false);
}

TEST(campaign, a_tree_deeper_than_the_walker_goes) {
    tally t("deep (1100 levels)");
    walk_deep_chain(t, 1100, {0, 1, 253, 254, 500, 1000, 1022, 1023, 1024, 1100}, true);
}

// Long names: the paths pass PATH_MAX (4,096 bytes with the terminator)
// after a few levels. A directory whose search pattern is too long and a
// file whose path is too long are each reported; the rest is embedded.
TEST(campaign, paths_longer_than_the_system_opens) {
    tally t("long paths");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    deep_cleanup cleanup{d / "lp"};
    const std::size_t levels = 24;
    std::vector<std::string> names;
    std::vector<std::pair<std::size_t, std::string>> files;
    const std::string long_file = std::string(240, 'y') + ".txt";
    // The first name is shorter, so that one directory's search pattern
    // still fits while the path of the file in it does not.
    for (std::size_t i = 0; i < levels; ++i)
        names.push_back(std::string(i == 0 ? 66 : 199, 'x') + static_cast<char>('a' + i));
    const std::vector<std::pair<std::string, int>> in_each = {
        {"f.tx", octet}, {"f.txt", plain}, {long_file, plain}};
    for (std::size_t i = 0; i <= levels; ++i)
        for (const auto& f : in_each)
            files.push_back({i, f.first});
    make_chain(d / "lp", names, files);
    t.inputs += static_cast<int>(levels + files.size());

    // What the system can open: a path of at most 4,095 bytes.
    auto fits = [](const std::string& p) { return p.size() <= 4095; };
    std::vector<test::expected_record> records;
    std::vector<message> messages;
    std::string path = "lp";
    for (std::size_t i = 0; i <= levels; ++i) {
        if (i > 0) {
            path += "/" + names[i - 1];
            // The directory is entered, and its listing asked for.
            if (!fits(path + "/*")) {
                messages.push_back({"h_dir(" + path + "/*) failed: 206\n"});
                ++t.failures;
                break;
            }
        }
        for (const auto& [f, type] : in_each) {
            std::string p = path + "/" + f;
            if (fits(p)) {
                records.push_back({p, type, 3});
            } else {
                messages.push_back(open_failed(p, 206));
                messages.push_back(cannot_open(p));
                ++t.failures;
            }
        }
    }
    // The tree passes the limit in each way, and one path is as long as
    // the limit allows.
    ASSERT_GE(t.failures, 3) << "the tree must pass the limit";
    bool longest = false;
    for (const auto& r : records)
        longest |= r.path.size() == 4095;
    ASSERT_TRUE(longest);
    audit(test::run_exe({"-q", "site.cpp", "lp"}, d, bounded()), messages, t);
    prove({d, "site", {"lp"}, records});
}

} // namespace

namespace {

// -------------------------------------------------------------- full disk

// A run that cannot write its output replaces nothing: the pair of the
// last good run stays byte for byte, and the files the failed run made
// (the new pair, the staging files) are all gone; a run that only left
// sources out puts its pair in place.
void expect_nothing_left(const fs::path& d) {
    for (const auto& e : fs::recursive_directory_iterator(d)) {
        const std::string rel = fs::relative(e.path(), d).string();
        EXPECT_TRUE(rel == "site.cpp" || rel == "site.h" || rel == "e.txt" || rel == "o" ||
                    rel.rfind("o/", 0) == 0)
            << "left behind: " << rel;
    }
}

// A run that was cut short: it ended by itself with 2, or with -1 when the
// output could not even be started, and said what failed before its
// final line.
void expect_reported_failure(const test::run_result& r, bool may_not_start, tally& t) {
    ASSERT_TRUE(t.ran(r)) << r.out << r.err;
    if (may_not_start && r.exit_code == -1) {
        ++t.failures;
    } else {
        EXPECT_EQ(r.exit_code, 2) << r.out;
        t.failures += r.exit_code == 2;
    }
    std::vector<std::string> none;
    std::string rest = unaccounted(r.out, {}, none);
    const std::string final_line = "\n[FAILED]\n\n";
    ASSERT_GE(rest.size(), final_line.size()) << r.out;
    EXPECT_EQ(rest.substr(rest.size() - final_line.size()), final_line) << r.out;
    EXPECT_GT(rest.size(), final_line.size()) << "no message before the final line:\n" << r.out;
}

void make_small_site(const fs::path& d) {
    test::write_file(d / "o/a.txt", content("a", 100));
    test::write_file(d / "o/b.bin", content("b", 300000));
    test::write_file(d / "o/c/d.txt", content("d", 50));
    test::write_file(d / "e.txt", "root");
}
const std::vector<test::expected_record> small_site = {
    {"o/a.txt", plain, 2}, {"o/b.bin", octet, 2}, {"o/c/d.txt", plain, 2}, {"e.txt", plain, 0}};
const std::vector<std::string> small_site_args = {"-q", "site.cpp", "o", "e.txt"};

// The pair of an earlier good run over the small site with one more file:
// what every failed run must leave as it is.
struct previous_pair {
    std::string cpp, h;

    explicit previous_pair(const fs::path& d) {
        test::write_file(d / "o/extra.txt", "extra");
        test::scoped_cwd cwd(d);
        EXPECT_EQ(test::run_in_process(small_site_args).exit_code, 0);
        fs::remove(d / "o/extra.txt");
        cpp = test::read_file(d / "site.cpp");
        h = test::read_file(d / "site.h");
    }
    void restore(const fs::path& d) const {
        test::write_file(d / "site.cpp", cpp);
        test::write_file(d / "site.h", h);
    }
    // Compared whole, shown by size: a failure prints no megabytes.
    void expect_kept(const fs::path& d) const {
        const std::string now_cpp = test::read_file(d / "site.cpp");
        const std::string now_h = test::read_file(d / "site.h");
        EXPECT_TRUE(now_cpp == cpp)
            << "site.cpp changed: " << now_cpp.size() << " bytes, were " << cpp.size();
        EXPECT_TRUE(now_h == h) << "site.h changed: " << now_h.size() << " bytes, were "
                                << h.size();
    }
};

TEST(campaign, an_output_that_runs_into_a_full_disk) {
    tally t("full disk (file size limit)");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    make_small_site(d);
    t.inputs += 4;
    const previous_pair before(d);
    audit(test::run_exe(small_site_args, d, bounded()), {}, t);
    const std::string whole_cpp = test::read_file(d / "site.cpp");
    const std::string whole_h = test::read_file(d / "site.h");
    const long long s = static_cast<long long>(whole_cpp.size());
    ASSERT_GT(s, 300000);
    // Every file the run writes may grow up to the limit, and no further.
    for (long long limit : {0LL, 1LL, 18LL, 19LL, 40LL, 64LL, 100LL, 255LL, 256LL, 1000LL, 4096LL,
                            65536LL, s / 2, s - 1, s, 2 * s}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        ++t.inputs;
        before.restore(d);
        test::child_options o = bounded();
        o.file_size_limit = limit;
        test::run_result r = test::run_exe(small_site_args, d, o);
        if (limit >= s) {
            // Enough room for all of it: the same pair as without a limit.
            audit(r, {}, t);
            EXPECT_TRUE(test::read_file(d / "site.cpp") == whole_cpp);
            EXPECT_EQ(test::read_file(d / "site.h"), whole_h);
        } else {
            // What the output starts with is short: below 256 bytes the
            // output may not even be started.
            expect_reported_failure(r, limit < 256, t);
            before.expect_kept(d);
        }
        expect_nothing_left(d);
    }
    audit(test::run_exe(small_site_args, d, bounded()), {}, t);
    prove({d, "site", {"o"}, small_site});
}

// Every write of a run failing in turn: once, from then on (the disk is
// full), and short (fewer bytes written than asked, without an error).
struct write_fault {
    static inline int calls = 0;
    static inline int at = 0;   // the call that fails, counted from 1
    static inline int mode = 0; // 0: count only, 1: once, 2: from then on, 3: short
    static inline bool hit = false;
    static inline int first_search = 0; // calls made before the first search

    static bool write(sys::handle h, const void* data, std::uint32_t n, std::uint32_t* done) {
        ++calls;
        bool fault = mode != 0 && (calls == at || (mode == 2 && calls > at));
        if (fault && mode == 3 && n > 0) {
            hit = true;
            return sys::native_api().write_file(h, data, n / 2, done);
        }
        if (fault && mode != 3) {
            hit = true;
            *done = 0;
            sys::api().set_last_error(sys::error_disk_full);
            return false;
        }
        return sys::native_api().write_file(h, data, n, done);
    }
    static sys::handle find(const char16_t* p, sys::find_data* out) {
        if (first_search == 0) first_search = calls + 1;
        return sys::native_api().find_first(p, out);
    }
};

// Counts the writes of a whole run over the small site, and how many come
// before the first search; then runs it once for each write with that
// write failing in the given modes.
void sweep_writes(tally& t, std::initializer_list<int> modes) {
    test::temp_dir dir;
    const fs::path& d = dir.path();
    make_small_site(d);
    const previous_pair before(d);
    int writes = 0, before_search = 0;
    {
        // Counted in this process: how many writes a whole run makes.
        test::scoped_api api;
        write_fault::calls = write_fault::mode = write_fault::first_search = 0;
        api->write_file = write_fault::write;
        api->find_first = write_fault::find;
        test::scoped_cwd cwd(d);
        test::run_result r = test::run_in_process(small_site_args);
        ASSERT_EQ(r.exit_code, 0) << r.out;
        writes = write_fault::calls;
        before_search = write_fault::first_search;
    }
    ASSERT_GT(writes, 20);
    ASSERT_GT(before_search, 1);
    for (int mode : modes) {
        for (int k = 1; k <= writes; ++k) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", write " + std::to_string(k));
            ++t.inputs;
            test::child_options o = bounded();
            o.setup = [mode, k] {
                write_fault::calls = write_fault::first_search = 0;
                write_fault::mode = mode;
                write_fault::at = k;
                write_fault::hit = false;
                sys::api().write_file = write_fault::write;
                sys::api().find_first = write_fault::find;
            };
            before.restore(d);
            test::run_result r = test::run_forked(small_site_args, d, o);
            expect_reported_failure(r, k < before_search, t);
            // A run that began says that it replaced nothing.
            if (r.exit_code == 2) {
                EXPECT_NE(r.out.find("previous output kept, nothing replaced [site.cpp]\n"),
                          std::string::npos)
                    << r.out;
            }
            before.expect_kept(d);
            expect_nothing_left(d);
        }
    }
}

TEST(campaign, every_write_of_a_run_failing_in_turn) {
    tally t("write faults");
    sweep_writes(t, {1, 2});
}

// A write the system reports as done with fewer bytes than asked for has
// lost the rest: that is a failure like any other.
TEST(campaign, every_write_of_a_run_cut_short_in_turn) {
    tally t("short writes");
    sweep_writes(t, {3});
}

// Every read of a run failing in turn: the targets' as they are checked,
// the sources' and the staging files'. A run that lost a source puts its
// pair in place; one that could not read its own staging files keeps the
// previous pair.
struct read_fault {
    static inline int calls = 0;
    static inline int at = 0;
    static inline int first_search = 0;
    static bool read(sys::handle h, void* b, std::uint32_t n, std::uint32_t* done) {
        if (++calls == at) {
            *done = 0;
            sys::api().set_last_error(sys::error_io_device);
            return false;
        }
        return sys::native_api().read_file(h, b, n, done);
    }
    static sys::handle find(const char16_t* p, sys::find_data* out) {
        if (first_search == 0) first_search = calls + 1;
        return sys::native_api().find_first(p, out);
    }
};

TEST(campaign, every_read_of_a_run_failing_in_turn) {
    tally t("read faults");
    test::temp_dir dir;
    const fs::path& d = dir.path();
    make_small_site(d);
    const previous_pair before(d);
    int reads = 0, before_search = 0;
    {
        test::scoped_api api;
        read_fault::calls = read_fault::at = read_fault::first_search = 0;
        api->read_file = read_fault::read;
        api->find_first = read_fault::find;
        test::scoped_cwd cwd(d);
        test::run_result r = test::run_in_process(small_site_args);
        ASSERT_EQ(r.exit_code, 0) << r.out;
        reads = read_fault::calls;
        before_search = read_fault::first_search;
    }
    ASSERT_GT(reads, 4);
    ASSERT_GT(before_search, 1);
    int kept = 0, replaced = 0;
    for (int k = 1; k <= reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k));
        ++t.inputs;
        test::child_options o = bounded();
        o.setup = [k] {
            read_fault::calls = read_fault::first_search = 0;
            read_fault::at = k;
            sys::api().read_file = read_fault::read;
        };
        before.restore(d);
        test::run_result r = test::run_forked(small_site_args, d, o);
        expect_reported_failure(r, k < before_search, t);
        if (r.exit_code == -1 ||
            r.out.find("previous output kept, nothing replaced [site.cpp]\n") !=
                std::string::npos) {
            before.expect_kept(d);
            ++kept;
        } else {
            EXPECT_FALSE(test::read_file(d / "site.cpp") == before.cpp) << r.out;
            ++replaced;
        }
        expect_nothing_left(d);
    }
    // Both kinds of fault were met.
    EXPECT_GT(kept, 0);
    EXPECT_GT(replaced, 0);
}

} // namespace
