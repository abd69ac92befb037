// The long options: GNU-style "--name" and "--name=VALUE", read before the
// switches, so that every command line without them keeps its meaning.
// Each option is one row of the table in long_options.cpp: its name, its
// value, its line in the usage text and the function that takes it.
#pragma once

#include "driver/command_line.h"
#include "driver/res_builder.h"

// What the long options leave the run to do.
enum class long_options_result {
    run,         // go on with the switches
    help,        // print the usage text and end with 0
    version,     // print the version and end with 0
    usage_error, // a message was printed: print the usage text, end with 1
};

// Reads the long options from the next argument on into opt, up to the
// first argument that is not one, or past "--", which ends them. --help and
// --version end the reading at once. An option the table does not know, a
// value missing, empty or malformed, or a value given to an option that
// takes none, is a usage error, reported in one line.
long_options_result read_long_options(command_line& cl, run_options& opt);

// True when arg names an option of the table ("--help", "--depfile=x"): in
// the place of the target or a source it was put after the switches.
bool names_long_option(const char16_t* arg);

// The usage lines of the long options, one for each row and one for "--".
void print_long_option_usage();
