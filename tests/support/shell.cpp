/*
 * Runs commands through popen with standard error merged into the captured output, and quotes
 * words for the shell. installed and first_installed build on shell to probe for tools.
 */
#include "support/shell.h"

#include <cstdio>
#include <filesystem>

#include <sys/wait.h>

namespace test {

shell_result shell(const std::string& command) {
    shell_result r{-1, ""};
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int status = ::pclose(p);
    // A command ended by a signal reports -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string sh_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool installed(const std::string& tool) {
    // A name containing a slash is checked as a path, not searched for.
    if (tool.find('/') != std::string::npos) return std::filesystem::exists(tool);
    return shell("command -v " + sh_quoted(tool) + " >/dev/null").status == 0;
}

std::string first_installed(std::initializer_list<const char*> tools) {
    for (const char* t : tools)
        if (installed(t)) return t;
    return "";
}

} // namespace test
