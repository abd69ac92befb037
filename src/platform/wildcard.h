// Matching of one name against a wildcard pattern, for the directory
// searches of the system layer and for the walk's --exclude patterns. No
// system headers: the core may include it.
#pragma once

#include <cstddef>

// True when the n units of name match the pn units of pattern: '*' any run
// of units, '?' one unit, anything else itself (letter case counts). On a
// mismatch the last '*' takes one unit more, which finds a match whenever
// there is one, in time proportional to the product of the lengths at
// worst.
inline bool wildcard_matches(const char16_t* pattern, std::size_t pn, const char16_t* name,
                             std::size_t n) {
    std::size_t pi = 0, si = 0, star = std::size_t(-1), mark = 0;
    while (si < n) {
        // A '*' of the pattern is always a wildcard, also where the name
        // holds a '*' itself.
        if (pi < pn && pattern[pi] == u'*') {
            star = pi++;
            mark = si;
        } else if (pi < pn && (pattern[pi] == u'?' || pattern[pi] == name[si])) {
            ++pi, ++si;
        } else if (star != std::size_t(-1)) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < pn && pattern[pi] == u'*')
        ++pi;
    return pi == pn;
}
