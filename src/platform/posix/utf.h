// Conversion between the core's UTF-16 text and the byte strings the POSIX
// system calls take. A byte that is not part of valid UTF-8 becomes the lone
// surrogate U+DC00 plus that byte, and goes back to the same byte, so every
// name the system holds survives the round trip.
#pragma once

#include <cstddef>

namespace posix {

// Encodes the terminated UTF-16 text into out (capacity cap bytes, terminator
// included). Returns the length without terminator, or -1 when it does not
// fit.
long utf16_to_utf8(const char16_t* text, char* out, std::size_t cap);
// The same for `units` code units of text that need not be terminated.
long utf16_to_utf8(const char16_t* text, std::size_t units, char* out, std::size_t cap);

// Decodes the terminated byte string into out (capacity cap units, terminator
// included). Returns the length without terminator, or -1 when it does not
// fit.
long utf8_to_utf16(const char* bytes, char16_t* out, std::size_t cap);

} // namespace posix
