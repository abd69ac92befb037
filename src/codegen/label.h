// Identifiers of the generated source: make_label turns a path or a single
// name into an identifier, in place.
#pragma once

namespace codegen {

// Rewrites the terminated text in place into an identifier of the same
// length: digits and ASCII letters stay, every other byte becomes '_'. A
// first byte below 'A' (compared as a signed char, so bytes from 0x80 up
// count too) becomes '_' as well, so a leading digit is overwritten rather
// than prefixed. '/' and '\\' also mark where a path segment begins.
//
// Returns where the label of the last path segment begins: just after the
// last separator, or at the '_' that replaced it when the segment does not
// begin with a letter or '_' (it begins with a digit, or the text ends with
// the separator). A text without a separator is its own label. An empty
// text is left as it is and is its own (empty) label.
char* make_label(char* text);

} // namespace codegen
