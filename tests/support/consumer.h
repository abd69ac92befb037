// The consumer round trip: compile a generated pair with vorlen's kit (or
// with the declarations a server project writes itself), link the checker
// and run it over the files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test {

struct expected_record {
    std::string path; // as recorded (UTF-8 here), relative to the run's directory
    int content_type;
    unsigned root_offset;
    // False for a file the run reported as failed after its record was
    // written (it changed while it was read): its record may or may not
    // be in the indexes, and nothing of it is compared.
    bool proven = true;
};

struct round_trip {
    std::filesystem::path dir;           // where the tool ran
    std::string stem = "site";           // target is stem.cpp
    std::vector<std::string> namespaces; // top-level namespaces, in any order
    std::vector<expected_record> records;
    bool big_endian = false;
    std::string standard = "c++17"; // the -std= of the consumer's build
    // Compiled with declarations of the project's own (tests/consumer/own)
    // instead of vorlen's kit.
    bool own_declarations = false;
    // The run wrote its data arrays into this object (in dir), which is
    // linked beside the pair; empty for text mode.
    std::string data_object = {};
    // More options of the compile and link (each one word).
    std::vector<std::string> flags = {};
    // A checker built for another system: its file name (checker.exe), and
    // the shell command that runs it, in dir, given its quoted path (an
    // emulator, Wine). Empty: run as it is.
    std::string exe_name = "checker";
    std::function<std::string(const std::string& quoted_exe)> runner = {};
};

// The C++ compilers to prove the generated code with: g++ and clang++,
// those that are installed.
std::vector<std::string> compilers();

// Compiles and runs the checker with one compiler; returns "" on success,
// else what went wrong (compiler or checker output).
std::string check_round_trip(const round_trip& rt, const std::string& compiler);

// Runs a program with its arguments (each passed as it is, whatever it
// holds); "" when it exits with 0, else the command and what it printed.
std::string run_program(const std::string& program, const std::vector<std::string>& args);

// Runs a program and gives what it printed on standard output; `ok` says
// whether it exited with 0.
std::string output_of(const std::string& program, const std::vector<std::string>& args, bool& ok);

} // namespace test
