// The targets of a run: the files it writes (DST.cpp, DST.h, with
// --data-object DST.o or DST.obj, and with --depfile the dependency file).
// Each is checked before anything is written, written as a new file beside it, and
// put in its place only when the run ends well: a run that is killed,
// fails to begin, or fails to write its output leaves every target as it
// was. A new file that holds what its target holds is dropped, and the
// target keeps its time.
#pragma once

#include <cstdint>

#include "driver/res_builder.h"

// True when the text a file begins with (its first n bytes) is what this
// tool writes at the start of that target; for a data object, when it
// carries the object writer's marker.
bool written_by_this_tool(const output_target& t, const unsigned char* head, std::size_t n);

// Checks every target that is a file (an existing one must be this tool's
// own output, readable and writable), then makes the new files; in append
// mode each new file starts with what its target holds. 0, or -1 after one
// message, with the new files closed (and so gone).
std::int32_t begin_targets(res_builder& b);

// Puts the new files in place, under the lock of the target's directory:
// a new file that holds what its target holds is dropped; the others are
// renamed over their targets, the source last, with the signals that would
// end the process held until the last rename. True when every target now
// holds what the run made; false after a message.
bool commit_targets(res_builder& b);

// Says that the run replaces none of its targets; the new files go when
// they are closed.
void keep_previous_targets(res_builder& b);
