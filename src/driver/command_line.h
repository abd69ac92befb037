// The command line as the run reads it, argument by argument.
#pragma once

struct command_line {
    // The arguments after the program name (argv[1] to argv[args]), and
    // the position of the next one to take.
    int args;
    char16_t** argv;
    int next;
    // "--" ended the long options: nothing after it is read as one.
    bool long_options_ended = false;

    bool more() const { return next <= args; }
    const char16_t* peek() const { return argv[next]; }
    const char16_t* take() { return argv[next++]; }
};
