// Commands run with /bin/sh by the tests that hand the tool's output to
// real tools (linkers, make, ninja): their status and output, quoting, and
// whether a tool is installed.
#pragma once

#include <initializer_list>
#include <string>

namespace test {

struct shell_result {
    int status; // the exit status, -1 when the command did not exit
    std::string out;
};

// Runs a command with /bin/sh, its standard error joined to its output.
shell_result shell(const std::string& command);

// The text quoted for /bin/sh as one word.
std::string sh_quoted(const std::string& s);

// Whether a tool (a name on the path, or a path) is there to run.
bool installed(const std::string& tool);

// The first of the tools that is installed, or "".
std::string first_installed(std::initializer_list<const char*> tools);

} // namespace test
