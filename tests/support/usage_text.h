// The banner and the usage text as the tool prints them, written out by hand
// for the tests that compare them.
#pragma once

#include <string>

namespace test {

// The exact bytes the tool prints, including the double space and the two closing newlines, since
// tests compare output to this text whole.
inline const std::string banner = ":: resource builder for tavrix  2022-05-31\n\n";

// Starts with banner, so a change there carries into usage too. Options are tab-indented,
// continuation lines for FORMAT and LIST are padded with spaces to the description column, and a
// blank line ends the text.
inline const std::string usage =
    banner +
    "::usage::\n\tvorlen [--option ...] [-a] [-f] [-h] <target.cpp> [-d dir] <source 1-n>\n"
    "\t-q  quiet\n\t-a  append\n\t-b  use big endianess output\n\t-d  change directory to dir\n"
    "\t-f  use flat labels\n\t-h  use hierarchy structure, implies -f\n"
    "\t--help                  print this text\n"
    "\t--version               print the version, the codecs and the object formats built in\n"
    "\t--clamp-mtime=SECONDS   write file dates later than SECONDS since 1970 as SECONDS\n"
    "\t--depfile=FILE          write a Make rule naming every file and directory walked to FILE\n"
    "\t--exclude=PATTERN       leave out paths below a source that match (*, ?, **/); repeatable\n"
    "\t--data-object=FORMAT    write the data arrays into an object file beside the target\n"
    "\t                        FORMAT: elf64-x86-64, elf64-aarch64, coff-x86-64, coff-i386\n"
    "\t--precompress=LIST      add a .gz or .br sibling to each file it makes smaller\n"
    "\t                        LIST: gzip, br (see --version for this build's)\n"
    "\t--gzip-level=N          gzip siblings at level N, 1 to 9 (default 9)\n"
    "\t--brotli-quality=N      brotli siblings at quality N, 0 to 11 (default 10)\n"
    "\t--brotli-window=N       brotli window of 2^N bytes, 10 to 24 (default 18)\n"
    "\t--                      end of the long options: a target may then begin with --\n"
    "\n";

} // namespace test
