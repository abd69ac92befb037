// An interrupt, a termination or a hang-up that arrives while a run puts
// its new files in place waits until the last of them is in place: the
// targets are all the new ones, no other file is left, and the process
// then ends by that signal as it would have; also where the new files have
// names of their own, which the signal's handler removes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/posix/backend.h"
#include "support/child.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// The replacement of one output file that, once the first is in place,
// sends the signal to its own process.
int signal_to_send = 0;
bool (*native_replace)(sys::handle, const char16_t*) = nullptr;
bool replace_then_signal(sys::handle h, const char16_t* target) {
    bool done = native_replace(h, target);
    if (done && signal_to_send) {
        std::raise(signal_to_send);
        signal_to_send = 0;
    }
    return done;
}

struct signal_case {
    int signal;
    std::vector<std::string> options; // before the switches
    std::vector<std::string> targets; // every file the run writes
    // The new files made under a name of their own, which a handler of
    // the signal removes, as where no nameless file can be made.
    bool named = false;
};

// The run's new files all differ from what the targets hold (a file
// added changes the header too), so each is renamed in turn.
TEST(commit_signals, a_signal_during_the_renames_waits_for_the_last_one) {
    const signal_case cases[] = {
        {SIGTERM, {}, {"site.cpp", "site.h"}},
        {SIGINT, {}, {"site.cpp", "site.h"}},
        {SIGHUP, {}, {"site.cpp", "site.h"}},
        {SIGTERM,
         {"--data-object=elf64-x86-64", "--depfile=site.d"},
         {"site.cpp", "site.h", "site.o", "site.d"}},
        {SIGTERM, {}, {"site.cpp", "site.h"}, true},
        {SIGINT,
         {"--data-object=coff-x86-64", "--depfile=site.d"},
         {"site.cpp", "site.h", "site.obj", "site.d"},
         true},
    };
    for (const signal_case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal) + std::string(c.options.empty() ? "" : " with options") +
                     (c.named ? ", named new files" : ""));
        test::temp_dir dir;
        test::write_file(dir / "www" / "a.txt", "one");
        std::vector<std::string> args = c.options;
        for (const char* a : {"-q", "site.cpp", "www"})
            args.push_back(a);
        test::run_result before = test::run_exe(args, dir.path());
        ASSERT_EQ(before.exit_code, 0) << before.out << before.err;
        std::vector<std::string> old_text;
        for (const std::string& t : c.targets)
            old_text.push_back(test::read_file(dir / t));

        test::write_file(dir / "www" / "b.txt", "two");
        test::child_options o;
        o.setup = [&] {
            native_replace = sys::native_api().replace_with_new_output;
            sys::api().replace_with_new_output = replace_then_signal;
            signal_to_send = c.signal;
            posix::nameless_outputs = !c.named;
        };
        test::run_result r = test::run_forked(args, dir.path(), o);
        EXPECT_EQ(r.exit_code, -1000 - c.signal) << r.out << r.err;

        // Every target is the new one: what a run without the signal writes.
        std::vector<std::string> signalled_text;
        for (const std::string& t : c.targets)
            signalled_text.push_back(test::read_file(dir / t));
        test::run_result again = test::run_exe(args, dir.path());
        ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
        for (std::size_t i = 0; i < c.targets.size(); ++i) {
            EXPECT_TRUE(signalled_text[i] != old_text[i]) << c.targets[i] << " is the old one";
            EXPECT_TRUE(signalled_text[i] == test::read_file(dir / c.targets[i]))
                << c.targets[i] << " is not what the run writes";
        }
        std::vector<std::string> names = c.targets;
        names.push_back("www");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(test::names_in(dir.path()), names);
    }
}

} // namespace
