#include "support/consumer.h"

#include <cstdio>
#include <fstream>

#include "support/harness.h"

namespace test {

namespace {

std::string run_command(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return "cannot run: " + command;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = ::pclose(p);
    if (status != 0) return "failed (" + std::to_string(status) + "): " + command + "\n" + out;
    return "";
}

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

// A path as the manifest holds it: as it is, or in double quotes with C
// escapes when a line break in it (or a leading quote) would be misread.
std::string manifest_path(const std::string& path) {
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

std::vector<std::string> compilers() {
    std::vector<std::string> found;
    for (const char* c : {"g++", "clang++"})
        if (run_command(std::string("command -v ") + c + " >/dev/null").empty()) found.push_back(c);
    return found;
}

std::string check_round_trip(const round_trip& rt, const std::string& compiler) {
    {
        std::ofstream m(rt.dir / "manifest.txt", std::ios::trunc);
        for (const expected_record& r : rt.records) {
            if (r.proven)
                m << r.content_type << ' ' << r.root_offset << ' ' << manifest_path(r.path) << '\n';
            else
                m << "? " << manifest_path(r.path) << '\n';
        }
        std::ofstream ix(rt.dir / "indexes.inc", std::ios::trunc);
        ix << "static const index_ref indexes[] = {\n";
        ix << "    {ko_res::all, ko_res::all_length, \"root\"},\n";
        for (const std::string& ns : rt.namespaces)
            ix << "    {ko_res::" << ns << "::all, ko_res::" << ns << "::all_length, \"" << ns
               << "\"},\n";
        ix << "};\n";
    }
    std::string consumer = std::string(VORLEN_SOURCE_DIR) + "/tests/consumer";
    std::string exe = (rt.dir / "checker").string();
    std::string command = shell_quoted(compiler) + " -std=" + shell_quoted(rt.standard) +
                          " -O0 -iquote " + shell_quoted(rt.dir.string()) + " -I" +
                          shell_quoted(consumer) + " '-DGENERATED_HEADER=\"" + rt.stem + ".h\"'" +
                          (rt.big_endian ? " -DCHECK_BIG_ENDIAN" : "") + " " +
                          shell_quoted((rt.dir / (rt.stem + ".cpp")).string()) + " " +
                          shell_quoted(consumer + "/checker.cpp") + " -o " + shell_quoted(exe);
    std::string compiled = run_command(command);
    if (!compiled.empty()) return compiled;
    return run_command("cd " + shell_quoted(rt.dir.string()) + " && " + shell_quoted(exe));
}

} // namespace test
