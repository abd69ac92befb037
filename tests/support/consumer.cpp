/*
 * Runs shell commands through popen with each word single-quoted, and performs the consumer round
 * trip. run_command folds standard error into the captured output and turns the exit status into
 * "" or a message, which run_program, compilers and check_round_trip pass on. check_round_trip
 * first writes manifest.txt and indexes.inc into the run's directory, then compiles the generated
 * pair with the checker, then runs the checker there. It stops at the first step that fails.
 */
#include "support/consumer.h"

#include <cstdio>
#include <fstream>

#include "support/harness.h"

namespace test {

namespace {

// What a shell command printed on standard output; status is its exit
// status, -1 when it could not be started.
std::string capture(const std::string& command, int& status) {
    std::string out;
    // status stays -1 when popen fails, which run_command reports as "cannot run".
    status = -1;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    // Everything is read before pclose, so the command never blocks on a full pipe while pclose
    // waits for it.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose gives the wait status rather than the exit code; on Linux an exit of 1 reads as 256
    // in run_command's message.
    status = ::pclose(p);
    return out;
}

std::string run_command(const std::string& command) {
    int status;
    // The redirection follows the quoted words, so the shell sends the whole command's standard
    // error into the captured text.
    std::string out = capture(command + " 2>&1", status);
    if (status == -1) return "cannot run: " + command;
    if (status != 0) return "failed (" + std::to_string(status) + "): " + command + "\n" + out;
    return "";
}

// Inside single quotes the shell takes every byte literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string command_line(const std::string& program, const std::vector<std::string>& args) {
    std::string command = shell_quoted(program);
    for (const std::string& a : args)
        command += " " + shell_quoted(a);
    return command;
}

// A path as the manifest holds it: as it is, or in double quotes with C
// escapes when a line break in it (or a leading quote) would be misread.
std::string manifest_path(const std::string& path) {
    // Paths without CR or LF that do not start with a quote are written bare; "ab becomes "\"ab",
    // and a path with a line break becomes a quoted string with \n in it.
    if (path.find_first_of("\n\r") == std::string::npos && (path.empty() || path[0] != '"'))
        return path;
    std::string q = "\"";
    for (char c : path) {
        if (c == '\\' || c == '"')
            q += '\\', q += c;
        else if (c == '\n')
            q += "\\n";
        else if (c == '\r')
            q += "\\r";
        else
            q += c;
    }
    return q + "\"";
}

} // namespace

std::string run_program(const std::string& program, const std::vector<std::string>& args) {
    return run_command(command_line(program, args));
}

std::string output_of(const std::string& program, const std::vector<std::string>& args, bool& ok) {
    int status;
    std::string out = capture(command_line(program, args), status);
    ok = status == 0;
    return out;
}

std::vector<std::string> compilers() {
    std::vector<std::string> found;
    for (const char* c : {"g++", "clang++"})
        if (run_command(std::string("command -v ") + c + " >/dev/null").empty()) found.push_back(c);
    return found;
}

std::string check_round_trip(const round_trip& rt, const std::string& compiler) {
    {
        // The block closes both streams, flushing them, before the compiler reads indexes.inc or
        // the checker reads manifest.txt.
        std::ofstream m(rt.dir / "manifest.txt", std::ios::trunc);
        for (const expected_record& r : rt.records) {
            // A proven record gives content type, root offset and path; an unproven one gives only
            // "?" and the path.
            if (r.proven)
                m << r.content_type << ' ' << r.root_offset << ' ' << manifest_path(r.path) << '\n';
            else
                m << "? " << manifest_path(r.path) << '\n';
        }
        std::ofstream ix(rt.dir / "indexes.inc", std::ios::trunc);
        ix << "static const index_ref indexes[] = {\n";
        ix << "    {ko_res::all, ko_res::all_length, \"root\"},\n";
        // Each namespace name is pasted unquoted into C++ code, so it must be a valid identifier.
        for (const std::string& ns : rt.namespaces)
            ix << "    {ko_res::" << ns << "::all, ko_res::" << ns << "::all_length, \"" << ns
               << "\"},\n";
        ix << "};\n";
    }
    std::string consumer = std::string(VORLEN_SOURCE_DIR) + "/tests/consumer";
    // Where pch.h is, and with the kit where the kit is.
    std::string declarations = rt.own_declarations
                                   ? " -I" + shell_quoted(consumer + "/own")
                                   : " -I" + shell_quoted(consumer + "/kit") + " -I" +
                                         shell_quoted(std::string(VORLEN_SOURCE_DIR) + "/include") +
                                         " -DCHECK_KIT";
    std::string exe = (rt.dir / rt.exe_name).string();
    // -iquote lets the quoted include of GENERATED_HEADER find the generated header in dir; the
    // outer single quotes keep the shell from stripping the double quotes of its string literal.
    std::string command = shell_quoted(compiler) + " -std=" + shell_quoted(rt.standard) +
                          " -O0 -iquote " + shell_quoted(rt.dir.string()) + declarations +
                          " '-DGENERATED_HEADER=\"" + rt.stem + ".h\"'" +
                          (rt.big_endian ? " -DCHECK_BIG_ENDIAN" : "") + " " +
                          shell_quoted((rt.dir / (rt.stem + ".cpp")).string()) + " " +
                          shell_quoted(consumer + "/checker.cpp") + " -o " + shell_quoted(exe);
    // The data object is linked beside the generated source and the checker.
    if (!rt.data_object.empty()) command += " " + shell_quoted((rt.dir / rt.data_object).string());
    for (const std::string& flag : rt.flags)
        command += " " + shell_quoted(flag);
    std::string compiled = run_command(command);
    if (!compiled.empty()) return compiled;
    // A runner wraps the quoted path, for example to run a checker built for another system under
    // an emulator.
    std::string run = rt.runner ? rt.runner(shell_quoted(exe)) : shell_quoted(exe);
    // The checker runs in dir because the manifest and its recorded paths are relative to it.
    return run_command("cd " + shell_quoted(rt.dir.string()) + " && " + run);
}

} // namespace test
