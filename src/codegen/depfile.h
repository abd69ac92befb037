// The dependency file (--depfile): a rule in Make syntax whose target is
// DST.cpp as the command line names it and whose prerequisites are every
// file the run may embed and every directory it walks, so that a file added
// to, changed in or removed from the tree makes the target out of date;
// then, as gcc -MP writes them, a rule without prerequisites for each, so
// that one removed is no error. GNU make and ninja read it alike, and so
// does CMake.
//
// Its paths are taken from the directory the run started in: the
// directories of the -d changes come in front of what the walk finds.
// Space, '#' and '$' are escaped. A path with a character that one of them
// cannot read in a rule (';', '*', '=', '%', a quote, a control character,
// ':' but for a drive, '\\' where it is no separator) is left out with a
// note; the directory that holds it is named, so adding or removing it is
// still seen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/res_builder.h"

// The text of a path in a rule: prefix (prefix_length units) and then path,
// as one path, escaped and in UTF-8, written to out (cap bytes, no
// terminator). Its length; -1 when it does not fit, -2 when a character of
// it cannot be written in a rule.
int rule_path_text(const char16_t* prefix, std::uint32_t prefix_length, const char16_t* path,
                   char* out, std::size_t cap);

// Makes what the dependency file begins with, the target's name and ':',
// in flat_name, and hands it to the dependency file's target t, which
// recognises a file of this tool by it. False after a message when the
// target cannot be named in a rule.
bool prepare_dependency_target(res_builder& b, output_target& t);

// Opens the staging file of the rules without prerequisites and writes the
// beginning of the rule. False after a message.
bool begin_dependency_file(res_builder& b);

// Names a path the walk met (a file the run may embed, a directory it
// walks, a source it did not find), as it stands below the current
// directory, as a prerequisite of the target.
void add_dependency(res_builder& b, const char16_t* path);

// Follows a change of the current directory to dir: what is named after it
// is named from there.
void follow_directory_change(res_builder& b, const char16_t* dir);

// Ends the rule and copies the rules without prerequisites after it.
void finish_dependency_file(res_builder& b);
