// The codecs a build may carry for precompressed siblings (gzip through zlib,
// brotli through the brotli library), whether this build has each, and the
// codec list a user names on the command line ("gzip,br").
#pragma once

#include <cstddef>
#include <cstdint>

namespace codegen {

enum class codec : std::uint8_t { gzip = 0, brotli = 1 };
inline constexpr int codec_count = 2;

// A set of codecs, one bit each; members are always visited in the order of
// the enumeration, whatever order a list named them in.
using codec_set = std::uint32_t;
constexpr codec_set codec_bit(codec c) {
    return codec_set{1} << static_cast<unsigned>(c);
}

// The name in a codec list, which is also the Content-Encoding token:
// "gzip", "br".
const char* codec_name(codec c);
// What a sibling's path adds to the original's: ".gz", ".br".
const char* codec_suffix(codec c);
// Whether this build was made with the codec's library.
bool codec_built(codec c);

// One line of what this build offers, for --version: every codec with the
// version of its library, or "not built", as "gzip (zlib 1.2.13), br (not
// built)". The length written, or -1 when it does not fit in cap.
int describe_built_codecs(char* out, std::size_t cap);

enum class codec_list_error : std::uint8_t {
    none,
    empty_name,    // "", "gzip,", ",br" or "gzip,,br"
    unknown_codec, // a name that is no codec
    not_built,     // a codec this build does not have
};

struct codec_list_parse {
    codec_set codecs;
    codec_list_error error;
    // What the message names: the bad codec name for unknown_codec and
    // not_built, the whole list for empty_name; cut with "..." when long.
    char16_t subject[64];
};

// Reads a comma-separated list of codec names; a name given twice counts
// once. An empty or unknown name anywhere in the list is reported before a
// codec the build lacks. On an error codecs is 0.
codec_list_parse parse_codec_list(const char16_t* text);

// Prints the error of a parse as a failure message (nothing when none); the
// caller then ends the run with exit code 1.
void report_codec_list_error(const codec_list_parse& parse);

} // namespace codegen
