// The shape of the two generated files. Data arrays stream straight into
// DST.cpp; records, nested namespaces, index arrays and the sort function go
// to four staging files that are copied, in a fixed order, onto the end of
// DST.cpp when the run finishes. So every source file is read once and all
// data arrays still come before all records.
#pragma once

#include <cstdint>

#include "driver/res_builder.h"

// Checks the targets, opens new files for DST.cpp and DST.h (and the data
// object) beside them and the staging files, and writes their opening
// fragments. 0, or -1
// after one message with every output file closed (the new ones gone).
std::int32_t begin_output(res_builder& b, const char16_t* target);
// Completes the data object, closes the open constructs and assembles
// DST.cpp from the staging files.
void finish_output(res_builder& b);
