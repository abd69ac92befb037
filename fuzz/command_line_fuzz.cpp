// The whole tool, in process, on fuzzed argument vectors: a few bounded
// arguments, run in a temporary directory that holds a small fixed tree.
// Every path the system layer is asked to open, list, stat or enter must
// resolve (links followed) inside that directory; anything else is refused
// as access denied, so no argument reaches the rest of the machine. The
// console is captured, the standard streams are /dev/null, and large
// memory blocks are reused from run to run.
//
// Properties: the exit code is 0, 1, 2 or -1; the usage text is printed,
// alone, exactly when the arguments are fewer than the switches found
// require (a command line with an argument that begins with "--", a long
// option or what may be taken for one, is held to the properties that do
// not depend on what the option means: its usage text ends what it prints
// when it ends with 1); the last lines match the exit code; a quiet run that succeeds
// prints nothing; the current directory is the same afterwards; every
// large block taken is given back once; the run leaves no file behind but
// the target and its header (no staging file), and on success both exist
// with their opening and closing lines.
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "common.h"
#include "driver/run.h"
#include "platform/posix/utf.h"
#include "support/usage_text.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_args = 8;
constexpr std::size_t max_arg_bytes = 64;

fs::path root; // the temporary directory, canonical
fs::path outside_cwd;

struct node {
    const char* path;
    enum { file, dir, link } kind;
    std::string content; // a file's bytes, a link's target
};

// The tree every run starts from: nested directories, a name beginning
// with a digit, hidden and skipped names, byte order marks, an empty file,
// a name that is not ASCII and a link back to the top (a directory loop).
const std::vector<node>& fixture() {
    static const std::vector<node> nodes = {
        {"a.txt", node::file, "hello\n"},
        {"Index.HTML", node::file, "<html></html>\n"},
        {"empty.bin", node::file, ""},
        {"utf16.txt", node::file,
         std::string("\xFF\xFE"
                     "a\0b\0",
                     6)},
        {"caf\xC3\xA9.css", node::file, "p { margin: 0 }\n"},
        {"www", node::dir, ""},
        {"www/index.html", node::file, "\xEF\xBB\xBF<p>hi</p>\n"},
        {"www/.hidden", node::file, "h"},
        {"www/_draft.txt", node::file, "d"},
        {"www/~backup", node::file, "b"},
        {"www/css", node::dir, ""},
        {"www/css/site.css", node::file, "body { color: red; }\n"},
        {"www/img", node::dir, ""},
        {"www/img/1.png", node::file, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
        {"www/up", node::link, ".."},
        {"9lives", node::dir, ""},
        {"9lives/x.js", node::file, "let x = 1;\n"},
    };
    return nodes;
}

void fail_setup(const char* what) {
    std::fprintf(stderr, "command_line fuzz: %s\n", what);
    std::abort();
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) fail_setup("cannot write a fixture file");
    if (!bytes.empty() &&
        ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        fail_setup("cannot write a fixture file");
    ::close(fd);
}

void reset_tree() {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(root, ec))
        fs::remove_all(e.path(), ec);
    for (const node& n : fixture()) {
        fs::path p = root / n.path;
        switch (n.kind) {
        case node::file:
            write_bytes(p, n.content);
            break;
        case node::dir:
            fs::create_directory(p, ec);
            break;
        case node::link:
            fs::create_directory_symlink(n.content, p, ec);
            break;
        }
    }
}

void remove_root() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
}

std::string bytes_of(const char16_t* text) {
    std::u16string s(text);
    std::string out(s.size() * 3 + 1, '\0');
    long n = posix::utf16_to_utf8(text, out.data(), out.size());
    if (n < 0) return std::string();
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool is_inside(const fs::path& p) {
    auto r = root.begin();
    auto q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *q != *r) return false;
    return true;
}

// Where a path of the tool leads, links followed, or empty.
fs::path resolve(const std::string& bytes) {
    if (bytes.empty()) return {};
    std::error_code ec;
    fs::path p(bytes);
    if (p.is_relative()) {
        fs::path cwd = fs::current_path(ec);
        if (ec) return {};
        p = cwd / p;
    }
    fs::path real = fs::weakly_canonical(p, ec);
    if (ec) return {};
    return real;
}

bool allowed(const char16_t* path) {
    const std::string bytes = bytes_of(path);
    fs::path real = resolve(bytes);
    if (!real.empty() && is_inside(real)) return true;
    sys::api().set_last_error(sys::error_access_denied);
    return false;
}

// The system layer's path calls, confined to the temporary directory.
sys::handle confined_create_file(const char16_t* name, std::uint32_t access,
                                 std::uint32_t disposition, std::uint32_t flags) {
    if (!allowed(name)) return sys::invalid_handle;
    return sys::native_api().create_file(name, access, disposition, flags);
}
sys::handle confined_create_new_output(const char16_t* target) {
    if (!allowed(target)) return sys::invalid_handle;
    return sys::native_api().create_new_output(target);
}
bool confined_name_new_output(sys::handle h, const char16_t* target) {
    if (!allowed(target)) return false;
    return sys::native_api().name_new_output(h, target);
}
bool confined_replace_with_new_output(sys::handle h, const char16_t* target) {
    if (!allowed(target)) return false;
    return sys::native_api().replace_with_new_output(h, target);
}
sys::handle confined_lock_output_directory(const char16_t* target) {
    if (!allowed(target)) return sys::invalid_handle;
    return sys::native_api().lock_output_directory(target);
}
sys::handle confined_find_first(const char16_t* pattern, sys::find_data* out) {
    if (!allowed(pattern)) return sys::invalid_handle;
    return sys::native_api().find_first(pattern, out);
}
bool confined_set_current_directory(const char16_t* dir) {
    if (!allowed(dir)) return false;
    return sys::native_api().set_current_directory(dir);
}
bool confined_get_path_identity(const char16_t* path, sys::file_identity* id, bool* is_directory,
                                bool* is_regular) {
    if (!allowed(path)) return false;
    return sys::native_api().get_path_identity(path, id, is_directory, is_regular);
}

// The standard streams: a fresh descriptor of /dev/null each time, since
// the tool closes what it opened as its output.
sys::handle null_std_handle(sys::std_stream which) {
    int fd = ::open("/dev/null", (which == sys::std_input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (fd < 0) {
        sys::api().set_last_error(sys::error_invalid_handle);
        return sys::invalid_handle;
    }
    return fd;
}
bool keep_std_handle(sys::std_stream, sys::handle) {
    return true;
}

// Large blocks (the work area and any table of a megabyte or more): each
// taken from the system on first use and handed out again to later runs of
// the same size, never locked (so never cleared either: the tool must not
// count on zeroed memory) and poisoned while no run holds it. Taking and
// touching megabytes afresh each time would be nearly all of a run's time.
// Every block a run takes must be given back once, by the end of the run.
struct kept_block {
    void* p;
    std::size_t size;
    bool aligned;
    bool in_use;
};
std::vector<kept_block> kept;
constexpr std::size_t kept_minimum = 1u << 20;

void* take_kept(std::size_t size, std::size_t alignment, bool aligned) {
    for (kept_block& k : kept) {
        if (k.in_use || k.aligned != aligned || k.size != size) continue;
        if (reinterpret_cast<std::uintptr_t>(k.p) % alignment != 0) continue;
        k.in_use = true;
#ifdef VORLEN_FUZZ_ASAN
        ASAN_UNPOISON_MEMORY_REGION(k.p, k.size);
#endif
        return k.p;
    }
    void* p = aligned ? sys::native_api().aligned_alloc(size, alignment)
                      : sys::native_api().heap_alloc(size);
    if (p) kept.push_back({p, size, aligned, true});
    return p;
}

// True when p was a kept block (now given back).
bool give_kept(void* p, bool aligned) {
    for (kept_block& k : kept) {
        if (k.p != p) continue;
        if (!k.in_use || k.aligned != aligned) {
            fuzz::context() += "\n     a block given back twice or by the other call";
            FUZZ_CHECK(k.in_use && k.aligned == aligned);
        }
        k.in_use = false;
#ifdef VORLEN_FUZZ_ASAN
        ASAN_POISON_MEMORY_REGION(k.p, k.size);
#endif
        return true;
    }
    return false;
}

// At exit, every kept block goes back to the system.
void release_kept() {
    for (kept_block& k : kept) {
#ifdef VORLEN_FUZZ_ASAN
        ASAN_UNPOISON_MEMORY_REGION(k.p, k.size);
#endif
        if (k.aligned)
            sys::native_api().aligned_free(k.p);
        else
            sys::native_api().heap_free(k.p);
    }
    kept.clear();
}

void* reuse_aligned_alloc(std::size_t size, std::size_t alignment) {
    if (size < kept_minimum || alignment == 0)
        return sys::native_api().aligned_alloc(size, alignment);
    return take_kept(size, alignment, true);
}
void reuse_aligned_free(void* p) {
    if (p && give_kept(p, true)) return;
    sys::native_api().aligned_free(p);
}
void* reuse_heap_alloc(std::size_t size) {
    if (size < kept_minimum) return sys::native_api().heap_alloc(size);
    return take_kept(size, 1, false);
}
bool reuse_heap_free(void* p) {
    if (p && give_kept(p, false)) return true;
    return sys::native_api().heap_free(p);
}
bool no_lock(void*, std::size_t) {
    sys::api().set_last_error(sys::error_no_system_resources);
    return false;
}
std::size_t no_large_pages() {
    return 0;
}
bool no_debugger() {
    return false;
}
int no_console_char() {
    return -1;
}

bool is_switch(const std::u16string& arg, char16_t letter) {
    return arg.size() >= 2 && arg[0] == u'-' && arg[1] == letter;
}

bool is_std_alias(const std::u16string& name) {
    return name == u"-" || name == u"con" || name == u"CON";
}

bool ends_with(const std::u16string& text, const std::u16string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool starts_with(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

std::string read_bytes(const fs::path& p) {
    std::string out;
    int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) return out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

// The banner and the usage text the tests compare, widened (both are ASCII).
std::u16string widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}
const std::u16string banner = widen(test::banner);
const std::u16string usage = widen(test::usage.substr(test::banner.size()));

bool has_long_option_form(const std::vector<std::u16string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i].size() >= 2 && args[i][0] == u'-' && args[i][1] == u'-') return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::error_code ec;
    outside_cwd = fs::current_path(ec);
    // A memory file system when there is one: every run writes and removes
    // a handful of files, which on a disk costs far more than the run.
    fs::path base = fs::temp_directory_path(ec);
    if (const char* chosen = std::getenv("VORLEN_FUZZ_TMPDIR"))
        base = chosen;
    else if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
        base = "/dev/shm";
    std::string tmpl = (base / "vorlen-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) fail_setup("cannot make the temporary directory");
    root = fs::canonical(tmpl, ec);
    if (ec) fail_setup("cannot resolve the temporary directory");
    std::atexit(remove_root);
    std::atexit(release_kept);
    reset_tree();

    fuzz::capture_console();
    sys::api_table& api = sys::api();
    api.create_file = confined_create_file;
    api.create_new_output = confined_create_new_output;
    api.name_new_output = confined_name_new_output;
    api.replace_with_new_output = confined_replace_with_new_output;
    api.lock_output_directory = confined_lock_output_directory;
    api.find_first = confined_find_first;
    api.set_current_directory = confined_set_current_directory;
    api.get_path_identity = confined_get_path_identity;
    api.get_std_handle = null_std_handle;
    api.set_std_handle = keep_std_handle;
    api.is_debugger_present = no_debugger;
    api.read_console_char = no_console_char;
    api.aligned_alloc = reuse_aligned_alloc;
    api.aligned_free = reuse_aligned_free;
    api.heap_alloc = reuse_heap_alloc;
    api.heap_free = reuse_heap_free;
    api.lock_memory = no_lock;
    api.large_page_minimum = no_large_pages;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments: the input split at zero bytes, each as UTF-8 (bytes that
    // are not, kept as the entry point keeps them).
    std::vector<std::u16string> args{u"vorlen"};
    std::string shown;
    for (std::size_t i = 0; i < size && args.size() < 1 + max_args;) {
        std::size_t end = i;
        while (end < size && data[end] != 0)
            ++end;
        std::string bytes(reinterpret_cast<const char*>(data + i),
                          std::min(end - i, max_arg_bytes));
        std::vector<char16_t> units(bytes.size() + 1);
        posix::utf8_to_utf16(bytes.c_str(), units.data(), units.size());
        args.emplace_back(units.data());
        shown += " " + fuzz::quoted(bytes);
        i = end + 1;
    }
    fuzz::context() = "vorlen" + shown;

    std::vector<char16_t*> argv;
    for (std::u16string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());

    // What the command line asks for, worked out independently.
    const int count = argc - 1;
    bool expect_usage = count < 2;
    int expected_code = count < 1 ? 0 : 1;
    bool quiet = false, append = false;
    int next = 1;
    if (!expect_usage) {
        int needed = 2;
        for (char16_t letter : {u'q', u'a', u'b', u'f', u'h'}) {
            if (next > count || !is_switch(args[static_cast<std::size_t>(next)], letter)) continue;
            ++next;
            if (count < ++needed) {
                expect_usage = true;
                break;
            }
            if (letter == u'q') quiet = true;
            if (letter == u'a') append = true;
        }
    }

    if (::chdir(root.c_str()) != 0) fail_setup("cannot enter the temporary directory");
    fuzz::console() = {};
    const int code = run_vorlen(argc, argv.data());
    std::error_code ec;
    const fs::path cwd_after = fs::current_path(ec);
    const fuzz::console_text printed = fuzz::console();

    FUZZ_CHECK(code == 0 || code == 1 || code == 2 || code == -1);
    FUZZ_CHECK(!ec && cwd_after == root);
    // Every large block the run took, the work area first, is back.
    for (const kept_block& k : kept)
        FUZZ_CHECK(!k.in_use);

    if (has_long_option_form(args)) {
        if (code == 1) FUZZ_CHECK(ends_with(printed.out, banner + usage));
    } else if (expect_usage) {
        FUZZ_CHECK(code == expected_code);
        FUZZ_CHECK(printed.out == banner + usage);
        FUZZ_CHECK(printed.err.empty());
    } else {
        FUZZ_CHECK(code != 1);
        FUZZ_CHECK(printed.out.find(usage) == std::u16string::npos);
        FUZZ_CHECK(printed.err.find(usage) == std::u16string::npos);

        const std::u16string& target = args[static_cast<std::size_t>(next)];
        // With the source on standard output every message goes to
        // standard error.
        const std::u16string& messages = is_std_alias(target) ? printed.err : printed.out;
        if (is_std_alias(target)) FUZZ_CHECK(printed.out.empty());
        if (code == 0) {
            if (quiet)
                FUZZ_CHECK(printed.out.empty() && printed.err.empty());
            else
                FUZZ_CHECK(ends_with(messages, u"\n[finished]\n"));
        } else {
            FUZZ_CHECK(ends_with(messages, u"\n[FAILED]\n\n"));
        }
        if (!quiet) FUZZ_CHECK(messages.compare(0, banner.size(), banner) == 0);

        // The files the run may leave: the target and its header, named by
        // the target up to its last '.'.
        const std::string target_bytes = bytes_of(target.c_str());
        std::string stem = target_bytes;
        const std::size_t dot = stem.rfind('.');
        stem = dot == std::string::npos ? stem : stem.substr(0, dot + 1);
        if (::chdir(root.c_str()) != 0) fail_setup("cannot enter the temporary directory");
        const fs::path target_path = is_std_alias(target) ? fs::path() : resolve(target_bytes);
        const fs::path header_path = resolve(stem + "h");

        std::vector<fs::path> known;
        for (const node& n : fixture())
            known.push_back(root / n.path);
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path p = it->path();
            bool listed = false;
            for (const fs::path& k : known)
                listed = listed || k == p;
            if (listed) continue;
            const fs::path real = fs::weakly_canonical(p, ec);
            if (real != target_path && real != header_path) {
                fuzz::context() += "\n     left behind: " + p.string();
                FUZZ_CHECK(real == target_path || real == header_path);
            }
        }
        FUZZ_CHECK(!ec);

        if (code != -1 && !target_path.empty()) {
            FUZZ_CHECK(fs::is_regular_file(target_path, ec));
            FUZZ_CHECK(fs::is_regular_file(header_path, ec));
            if (code == 0 && !append && target_path != header_path) {
                const std::string source = read_bytes(target_path);
                const std::string header = read_bytes(header_path);
                FUZZ_CHECK(
                    starts_with(source, "#include \"pch.h\"\n\n\nnamespace ko_res_data\n{\n"));
                FUZZ_CHECK(starts_with(header, "namespace ko_res\n{\n"));
                FUZZ_CHECK(source.size() >= 4 &&
                           source.compare(source.size() - 4, 4, "}\n\n\n") == 0);
                FUZZ_CHECK(header.size() >= 4 &&
                           header.compare(header.size() - 4, 4, "}\n\n\n") == 0);
            }
        }
    }

    reset_tree();
    if (::chdir(outside_cwd.c_str()) != 0) fail_setup("cannot leave the temporary directory");
    return 0;
}
