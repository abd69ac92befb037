#include "walker/exclude.h"

#include "fileio/console.h"
#include "platform/wildcard.h"

namespace {

bool is_separator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// One component: [begin, end).
struct component {
    const char16_t* begin;
    const char16_t* end;
};

// The component that starts at p (p itself is end when none is left).
component component_at(const char16_t* p, const char16_t* end) {
    const char16_t* e = p;
    while (e != end && !is_separator(*e))
        ++e;
    return {p, e};
}

// Where the component after c starts, empty components skipped.
const char16_t* after(component c, const char16_t* end) {
    const char16_t* p = c.end;
    while (p != end && is_separator(*p))
        ++p;
    return p;
}

bool is_double_star(component c) {
    return c.end - c.begin == 2 && c.begin[0] == u'*' && c.begin[1] == u'*';
}

// One component of the pattern against one of the path.
bool component_matches(component pattern, component name) {
    return wildcard_matches(pattern.begin, static_cast<std::size_t>(pattern.end - pattern.begin),
                            name.begin, static_cast<std::size_t>(name.end - name.begin));
}

} // namespace

bool matches_exclude_pattern(const char16_t* pattern, const char16_t* path, bool is_directory) {
    const char16_t* p_end = pattern;
    while (*p_end)
        ++p_end;
    const char16_t* s_end = path;
    while (*s_end)
        ++s_end;
    // A separator at the end: directories only.
    if (p_end != pattern && is_separator(p_end[-1])) {
        if (!is_directory) return false;
        while (p_end != pattern && is_separator(p_end[-1]))
            --p_end;
    }
    const char16_t* p = pattern;
    while (p != p_end && is_separator(*p))
        ++p;
    const char16_t* s = path;
    while (s != s_end && is_separator(*s))
        ++s;

    // Components as '*' and characters are in one component: "**" takes
    // one whole component more on every mismatch after it.
    const char16_t *star = nullptr, *mark = nullptr;
    while (s != s_end) {
        component pc = component_at(p, p_end);
        component sc = component_at(s, s_end);
        if (p != p_end && is_double_star(pc)) {
            p = after(pc, p_end);
            star = p;
            mark = s;
        } else if (p != p_end && component_matches(pc, sc)) {
            p = after(pc, p_end);
            s = after(sc, s_end);
        } else if (star != nullptr) {
            p = star;
            mark = after(component_at(mark, s_end), s_end);
            s = mark;
        } else {
            return false;
        }
    }
    while (p != p_end && is_double_star(component_at(p, p_end)))
        p = after(component_at(p, p_end), p_end);
    return p == p_end;
}

bool valid_exclude_pattern(const char16_t* pattern) {
    for (const char16_t* p = pattern; *p; ++p)
        if (!is_separator(*p)) return true;
    con::report(con::msg::failure, "--exclude needs a pattern, not only separators [%s]\n",
                {pattern});
    return false;
}
