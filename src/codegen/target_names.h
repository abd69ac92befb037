// The names of a run's output files, for messages and for the checks that
// two targets are not one file, and the identities that keep the run's own
// output out of its walk.
#pragma once

#include "driver/res_builder.h"

// The name of a target, made in pNAME_DST (valid until the next name is
// made there).
const char16_t* target_name(res_builder& b, const output_target& t);
// The name of an output file (a target or a staging file) for messages,
// made in pNAME_DST.
const char16_t* output_name(res_builder& b, const file_handle& f);

// Remembers the identity of an output file (a target as found, a new file,
// a staging file), so that the run's walk never embeds it.
void remember_output_identity(res_builder& b, sys::handle h);

// True when two targets name one file: the same name, or the same file name
// in one directory however the directory is spelt.
bool same_target_name(res_builder& b, const output_target& x, const output_target& y);
