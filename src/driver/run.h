// One whole build: the command line, the run from start to end, the final
// lines and the exit code.
#pragma once

// argv holds argc arguments, the program name first, as UTF-16 text.
int run_vorlen(int argc, char16_t** argv);
