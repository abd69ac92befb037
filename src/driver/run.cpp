#include "driver/run.h"

#include "codegen/output.h"
#include "codegen/targets.h"
#include "driver/res_builder.h"
#include "fileio/console.h"
#include "walker/walker.h"

namespace {

constexpr char banner[] = ":: resource builder for tavrix  2022-05-31\n\n";
constexpr char usage[] = "::usage::\n\tvorlen [-a] [-f] [-h] <target.cpp> [-d dir] <source 1-n>\n"
                         "\t-q  quiet\n\t-a  append\n\t-b  use big endianess output\n"
                         "\t-d  change directory to dir\n\t-f  use flat labels\n"
                         "\t-h  use hierarchy structure, implies -f\n\n";

void say(const char* format, fmt::args list = {}) {
    con::report(con::msg::progress, format, list);
}

void print_usage() {
    say(banner);
    say(usage);
}

// The first two units of an argument, taken together, name a switch: an
// argument -quiet counts as -q.
bool is_switch(const char16_t* arg, char16_t letter) {
    return arg[0] == u'-' && arg[1] == letter;
}

// When a debugger is attached, wait for a key so the console stays in view.
void wait_if_debugged(const char* prompt) {
    if (sys::api().is_debugger_present()) {
        if (prompt) say(prompt);
        sys::api().read_console_char();
    } else {
        say("\n");
    }
}

} // namespace

int run_vorlen(int argc, char16_t** argv) {
    con::reset_failures();
    con::divert_stdout(false);
    res_builder b;
    if (!b.has_work_area()) return -1;

    int args = argc - 1;
    if (args < 2) {
        print_usage();
        return args < 1 ? 0 : 1;
    }

    // Switches, each tested once, in this fixed order.
    int next = 1;
    int needed = 2;
    const char16_t letters[] = {u'q', u'a', u'b', u'f', u'h'};
    for (char16_t letter : letters) {
        if (next > args || !is_switch(argv[next], letter)) continue;
        ++next;
        if (args < ++needed) {
            print_usage();
            return 1;
        }
        switch (letter) {
        case u'q':
            b.opt.quiet = true;
            break;
        case u'a':
            b.opt.append = true;
            break;
        case u'b':
            b.opt.big_endian = true;
            break;
        case u'f':
            b.opt.flat_labels = true;
            break;
        case u'h':
            b.opt.flat_labels = true;
            b.opt.hierarchy = true;
            break;
        }
    }

    const char16_t* target = argv[next++];
    // The generated source goes to standard output: keep every message,
    // the banner included, out of it.
    if (is_std_alias(target)) con::divert_stdout(true);

    if (!b.opt.quiet) say(banner);

    if (begin_output(b, target) != 0) {
        say("\n[FAILED]\n");
        wait_if_debugged(nullptr);
        return -1;
    }

    // A failed write of the output ends the run: nothing it made is kept.
    bool moved = false;
    while (next <= args && !b.out.failed) {
        const char16_t* arg = argv[next++];
        if (is_switch(arg, u'd')) {
            const char16_t* dir = arg + 2;
            if (*dir == 0) {
                if (next > args) break;
                dir = argv[next++];
            }
            // An empty directory (an unset shell variable) is no directory
            // to change to: a failed change, not a quiet end.
            if (*dir == 0 ||
                (!sys::api().set_current_directory(dir) && sys::api().get_last_error() != 0)) {
                con::report(con::msg::failure, "failed to change directory to [%s]\n", {dir});
                break;
            }
            moved = true;
            if (!b.opt.quiet) say("cd [%s]\n", {dir});
        } else {
            walk(b, arg, 0);
        }
    }

    finish_output(b);
    // The new files take the targets' places only when the output is whole;
    // a run that left sources out still compiles, and is put in place too.
    // The targets are named from the directory the run started in.
    if (b.out.failed || (moved && !b.return_to_start()))
        keep_previous_targets(b);
    else
        commit_targets(b);

    if (con::failures() != 0) {
        // Something asked for did not happen: the build must know.
        say("\n[FAILED]\n");
        wait_if_debugged(nullptr);
        return 2;
    }
    if (!b.opt.quiet) {
        say("\n[finished]");
        wait_if_debugged(" press ENTER...");
    }
    return 0;
}
