#include "driver/run.h"

#include "codegen/depfile.h"
#include "codegen/object_format.h"
#include "codegen/output.h"
#include "codegen/targets.h"
#include "driver/command_line.h"
#include "driver/long_options.h"
#include "driver/res_builder.h"
#include "driver/version.h"
#include "fileio/console.h"
#include "walker/walker.h"

namespace {

constexpr char banner[] = ":: resource builder for tavrix  2022-05-31\n\n";
constexpr char usage[] =
    "::usage::\n\tvorlen [--option ...] [-a] [-f] [-h] <target.cpp> [-d dir] <source 1-n>\n"
    "\t-q  quiet\n\t-a  append\n\t-b  use big endianess output\n"
    "\t-d  change directory to dir\n\t-f  use flat labels\n"
    "\t-h  use hierarchy structure, implies -f\n";

void say(const char* format, fmt::args list = {}) {
    con::report(con::msg::progress, format, list);
}

// The banner, the switches, then the long options.
void print_usage() {
    say(banner);
    say(usage);
    print_long_option_usage();
    say("\n");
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

// Reads the switches into the run's options: each is tested once, in this
// fixed order, before the target. False when too few arguments are left
// for a target and a source.
bool read_switches(command_line& cl, run_options& opt) {
    const char16_t letters[] = {u'q', u'a', u'b', u'f', u'h'};
    for (char16_t letter : letters) {
        if (!cl.more() || !is_switch(cl.peek(), letter)) continue;
        ++cl.next;
        if (cl.args - cl.next + 1 < 2) return false;
        switch (letter) {
        case u'q':
            opt.quiet = true;
            break;
        case u'a':
            opt.append = true;
            break;
        case u'b':
            opt.big_endian = true;
            break;
        case u'f':
            opt.flat_labels = true;
            break;
        case u'h':
            opt.flat_labels = true;
            opt.hierarchy = true;
            break;
        }
    }
    return true;
}

// Walks every source argument, changing directory at each -d. A failed
// write of the output ends the walk: nothing it made is kept. True when
// the current directory was changed.
bool walk_sources(res_builder& b, command_line& cl) {
    bool moved = false;
    while (cl.more() && !b.out.failed) {
        const char16_t* arg = cl.take();
        if (!is_switch(arg, u'd')) {
            walk(b, arg, 0);
            continue;
        }
        const char16_t* dir = arg + 2;
        if (*dir == 0) {
            if (!cl.more()) break;
            dir = cl.take();
        }
        // An empty directory (an unset shell variable) is no directory to
        // change to: a failed change, not a quiet end.
        if (*dir == 0 ||
            (!sys::api().set_current_directory(dir) && sys::api().get_last_error() != 0)) {
            con::report(con::msg::failure, "failed to change directory to [%s]\n", {dir});
            break;
        }
        moved = true;
        follow_directory_change(b, dir);
        if (!b.opt.quiet) say("cd [%s]\n", {dir});
    }
    return moved;
}

// Ends the output, puts the new files in place when it is whole (a run
// that left sources out still compiles, and is put in place too; the
// targets are named from the directory the run started in), and says how
// the run ended. The exit code: 2 when something asked for did not happen.
int end_run(res_builder& b, bool moved) {
    finish_output(b);
    if (b.out.failed || (moved && !b.return_to_start()))
        keep_previous_targets(b);
    else
        commit_targets(b);
    if (con::failures() != 0) {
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

// The long options belong before the switches and the target: one in the
// place of the target or of a source (not the directory of a -d) is a
// usage error, unless "--" ended them. False after a message.
bool long_options_in_place(const command_line& cl) {
    if (cl.long_options_ended) return true;
    for (int i = cl.next; i <= cl.args; ++i) {
        const char16_t* arg = cl.argv[i];
        if (i > cl.next && is_switch(arg, u'd')) {
            if (arg[2] == 0) ++i;
            continue;
        }
        if (names_long_option(arg)) {
            con::report(con::msg::failure,
                        "long options come before the switches and the target [%s]\n", {arg});
            return false;
        }
    }
    return true;
}

// What the long options and the switches ask for together can be done:
// -a adds to the text of the targets, and a data object is no text to add
// to. False after a message.
bool options_agree(const run_options& opt) {
    if (!opt.data_object || !opt.append) return true;
    con::report(con::msg::failure, "-a cannot append to a data object [--data-object=%hs]\n",
                {codegen::object_format_name(opt.object_format)});
    return false;
}

// Reads the long options and the switches, up to the target. True when
// the run goes on; else the run ends with *exit_code, after the usage
// text, the version or a usage error.
bool read_command_line(command_line& cl, run_options& opt, int* exit_code) {
    *exit_code = 0;
    if (cl.args < 1) {
        print_usage();
        return false;
    }
    switch (read_long_options(cl, opt)) {
    case long_options_result::run:
        break;
    case long_options_result::help:
        print_usage();
        return false;
    case long_options_result::version:
        print_version();
        return false;
    case long_options_result::usage_error:
        print_usage();
        *exit_code = 1;
        return false;
    }
    // A target and a source at least, after every switch recognised.
    if (cl.args - cl.next + 1 < 2 || !read_switches(cl, opt) || !long_options_in_place(cl) ||
        !options_agree(opt)) {
        print_usage();
        *exit_code = 1;
        return false;
    }
    return true;
}

} // namespace

int run_vorlen(int argc, char16_t** argv) {
    con::reset_failures();
    con::divert_stdout(false);
    res_builder b;
    if (!b.has_work_area()) return -1;

    command_line cl{argc - 1, argv, 1};
    int exit_code = 0;
    if (!read_command_line(cl, b.opt, &exit_code)) return exit_code;

    const char16_t* target = cl.take();
    // The generated source goes to standard output: keep every message,
    // the banner included, out of it.
    if (is_std_alias(target)) con::divert_stdout(true);
    if (!b.opt.quiet) say(banner);
    if (begin_output(b, target) != 0) {
        say("\n[FAILED]\n");
        wait_if_debugged(nullptr);
        return -1;
    }
    bool moved = walk_sources(b, cl);
    return end_run(b, moved);
}
