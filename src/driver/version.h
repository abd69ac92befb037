// What --version prints: the tool's version, and what this build can write.
#pragma once

// The version, then one line naming the codecs of the precompressed
// siblings (with their libraries' versions, or "not built") and the object
// formats of the data arrays.
void print_version();
