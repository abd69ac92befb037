#include "support/campaign.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace campaign {

victims picked;

sys::handle tracked_create(const char16_t* n, std::uint32_t a, std::uint32_t d, std::uint32_t f) {
    sys::handle h = sys::native_api().create_file(n, a, d, f);
    picked.track(n, h);
    return h;
}

// Bytes that differ from file to file and are the same in every run:
// seeded by the name.
std::string content(const std::string& name, std::size_t n) {
    std::uint32_t seed = 2166136261u;
    for (unsigned char c : name)
        seed = (seed ^ c) * 16777619u;
    return test::random_bytes(n, seed);
}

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

test::child_options bounded(double seconds) {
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

deep_cleanup::~deep_cleanup() {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    remove_below(fd);
    ::close(fd);
}

} // namespace campaign
