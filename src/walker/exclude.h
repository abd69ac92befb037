// --exclude: wildcard patterns of paths below a source argument that the walk
// leaves out. A pattern is matched against the whole path below the
// argument's directory ("css/site.css" below www), component by component:
//   *    any run of characters within one component (never a '/')
//   ?    one character other than '/'
//   **   as a whole component: zero or more whole components, so that
//        "**/" is zero or more whole directories ("**/*.map" matches
//        "a.map" and "js/lib/a.map"); inside a component it is a '*'
// A '/' at the end makes the pattern match directories only (".git/"); one
// at the start is dropped (patterns are always anchored at the argument's
// directory). '\\' counts as '/' in patterns and paths alike, as it does
// for the walker. Letters are compared exactly, on every platform.
#pragma once

// True when the pattern (terminated) matches the path below a source
// argument (terminated): a file's, or a directory's when is_directory.
bool matches_exclude_pattern(const char16_t* pattern, const char16_t* path, bool is_directory);

// False, after a usage message, for a pattern that can match nothing
// because it has nothing but separators.
bool valid_exclude_pattern(const char16_t* pattern);
