// Support of the hostile-input campaign (tests/campaign_*_test.cpp): the
// bounds of its runs, its figures, the messages a run must print and the
// verdict on each run, the proof that a pair compiles and holds every byte,
// and trees deeper than a path may be long.
#pragma once

#include <gtest/gtest.h>

#include <vorlen/ko_resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/child.h"
#include "support/consumer.h"
#include "support/harness.h"

namespace campaign {

namespace fs = std::filesystem;

// Content types the campaign's files have.
inline constexpr int octet = HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM;
inline constexpr int html = HTTP_CONTENT_TYPE_TEXT_HTML;
inline constexpr int plain = HTTP_CONTENT_TYPE_TEXT_PLAIN;
inline constexpr std::size_t block = 2 * 1024 * 1024;
// The bound on every run of the tool; a run that takes longer hangs.
inline constexpr double bound_seconds = 60;
// The bound where a run over a few small files is expected to hang if it
// waits for what never comes.
inline constexpr double hang_seconds = 5;

// Bytes that differ from file to file and are the same in every run:
// seeded by the name.
std::string content(const std::string& name, std::size_t n);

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
// units and marked with "..." (every path here is ASCII where that counts);
// with the code, the start of its error line too.
message open_failed(const std::string& path);
message open_failed(const std::string& path, unsigned code);
message cannot_open(const std::string& path);

// Takes each expected message out of the output, once each, then every
// line that says a name was renamed (not a failure); returns what is
// left. Messages not found are added to missing.
std::string unaccounted(std::string out, const std::vector<message>& expected,
                        std::vector<std::string>& missing);
std::string joined(const std::vector<std::string>& lines);

// The verdict on a quiet run: it ended by itself, its exit code is 2
// exactly when something was left out, every expected message is there,
// and nothing else is but renamed-name lines and the final line.
void audit(const test::run_result& r, const std::vector<message>& expected, tally& t);

// Compiles the pair with every compiler and proves every record.
void prove(const test::round_trip& rt);

test::child_options bounded(double seconds = bound_seconds);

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
// The files the replaced calls of the running test single out.
extern victims picked;

// The system's create_file, tracking the handles of the picked files.
sys::handle tracked_create(const char16_t* n, std::uint32_t a, std::uint32_t d, std::uint32_t f);

// Trees deeper than a path may be long: made, and removed, one level at a
// time through directory descriptors, at most two open at once, so that a
// tree deeper than the usual limit of 1,024 open files is made and removed
// as well.
//
// Makes base/names[0]/names[1]/..., with the named files at their levels
// (level 0 is base itself).
void make_chain(const fs::path& base, const std::vector<std::string>& names,
                const std::vector<std::pair<std::size_t, std::string>>& files);
// The name of one entry of the directory open as dir_fd other than "." and
// "..", or "" when it has none.
std::string first_entry(int dir_fd);
// Removes everything below the directory open as top_fd: goes down into
// each directory, removes its entries and climbs back through "..",
// remembering only the names on the way. Stops at the first entry it cannot
// remove.
void remove_below(int top_fd);

// Removes everything below dir, however deep, before the temporary
// directory's own clean-up (which goes by whole paths) runs.
struct deep_cleanup {
    fs::path dir;
    ~deep_cleanup();
};

} // namespace campaign
