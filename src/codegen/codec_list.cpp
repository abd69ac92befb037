/*
 * Maps each codec to its list name, sibling suffix and library, and turns a user's comma-separated
 * codec list into a codec_set. A codec counts as built when its backend reports a library version,
 * so codec_built and describe_built_codecs both go through library_version. parse_codec_list first
 * checks the spelling of every name, then checks the resulting set against the build in
 * enumeration order. Each failure packs its error and a subject text into a codec_list_parse,
 * which report_codec_list_error later prints.
 */
#include "codegen/codec_list.h"

#include "codegen/codec_backends.h"
#include "fileio/console.h"
#include "fileio/format.h"

namespace codegen {

namespace {

// Indexed by the codec's enumeration value, so the rows must follow the enumeration's order;
// library is the text describe_built_codecs shows before the version.
struct codec_names {
    const char* name;
    const char* suffix;
    const char* library;
};

// By codec, in the order of the enumeration.
constexpr codec_names names[codec_count] = {
    {"gzip", ".gz", "zlib"},
    {"br", ".br", "brotli"},
};

// Any codec other than gzip goes to the brotli backend; a null result means the codec is not
// built.
const char* library_version(codec c) {
    return c == codec::gzip ? gzip_library_version() : brotli_library_version();
}

// The codec whose name is exactly [begin, end), or -1.
int find_codec(const char16_t* begin, const char16_t* end) {
    for (int i = 0; i < codec_count; ++i) {
        const char* n = names[i].name;
        const char16_t* p = begin;
        // Each UTF-16 unit is compared with an ASCII byte, so the match is case-sensitive and any
        // non-ASCII unit fails it.
        while (p != end && *n != 0 && *p == static_cast<unsigned char>(*n)) {
            ++p;
            ++n;
        }
        // Both must run out together: "gz" stops with "ip" left in the name, and "gzip" followed
        // by another character stops with input left, so neither matches.
        if (p == end && *n == 0) return i;
    }
    return -1;
}

// Copies [begin, end) into the parse's subject, cut with "..." when it
// does not fit.
void set_subject(codec_list_parse& parse, const char16_t* begin, const char16_t* end) {
    // With 64 units, at most 63 are copied and the last place holds the terminator.
    constexpr std::size_t cap = sizeof parse.subject / sizeof parse.subject[0];
    std::size_t n = 0;
    while (begin != end && n < cap - 1)
        parse.subject[n++] = *begin++;
    // Input left over means the text was cut: units 60 to 62 become dots, so a 200-unit name shows
    // as 60 units and "...", with n at 63 for the terminator.
    if (begin != end)
        for (std::size_t k = cap - 4; k < cap - 1; ++k)
            parse.subject[k] = u'.';
    parse.subject[n] = 0;
}

// Zero-initialised, so codecs stays 0 on every error.
codec_list_parse failed(codec_list_error error, const char16_t* begin, const char16_t* end) {
    codec_list_parse parse{};
    parse.error = error;
    set_subject(parse, begin, end);
    return parse;
}

} // namespace

const char* codec_name(codec c) {
    return names[static_cast<int>(c)].name;
}

const char* codec_suffix(codec c) {
    return names[static_cast<int>(c)].suffix;
}

bool codec_built(codec c) {
    return library_version(c) != nullptr;
}

// Each piece is written at the current length into the space left, with a comma separator before
// every codec but the first; a negative count from fmt::narrow ends the call with -1.
int describe_built_codecs(char* out, std::size_t cap) {
    std::size_t length = 0;
    for (int i = 0; i < codec_count; ++i) {
        const char* version = library_version(static_cast<codec>(i));
        const char* separator = i == 0 ? "" : ", ";
        int n = version != nullptr
                    ? fmt::narrow(out + length, cap - length, "%s%s (%s %s)",
                                  {separator, names[i].name, names[i].library, version})
                    : fmt::narrow(out + length, cap - length, "%s%s (not built)",
                                  {separator, names[i].name});
        if (n < 0) return -1;
        length += static_cast<std::size_t>(n);
    }
    return static_cast<int>(length);
}

codec_list_parse parse_codec_list(const char16_t* text) {
    // Finds the terminator first, so each name can be taken as the range [name, stop).
    const char16_t* end = text;
    while (*end != 0)
        ++end;
    // Every name is read before any is checked against the build, so that
    // a misspelt name is reported even where a codec before it is missing.
    codec_set codecs = 0;
    const char16_t* name = text;
    for (;;) {
        const char16_t* stop = name;
        while (stop != end && *stop != u',')
            ++stop;
        // An empty name (empty text, or a leading, trailing or doubled comma) reports the whole
        // list rather than the empty slice.
        if (stop == name) return failed(codec_list_error::empty_name, text, end);
        int found = find_codec(name, stop);
        if (found < 0) return failed(codec_list_error::unknown_codec, name, stop);
        // A codec named twice sets the same bit again.
        codecs |= codec_bit(static_cast<codec>(found));
        // Otherwise step past the comma; after a trailing comma name equals end, and the next pass
        // finds it empty.
        if (stop == end) break;
        name = stop + 1;
    }
    // Checked in enumeration order, so when both are lacking gzip is the one reported, whatever
    // order the list used.
    for (int i = 0; i < codec_count; ++i) {
        auto c = static_cast<codec>(i);
        if ((codecs & codec_bit(c)) != 0 && !codec_built(c)) {
            codec_list_parse parse{};
            parse.error = codec_list_error::not_built;
            // The names are ASCII.
            std::size_t k = 0;
            // The names are "gzip" and "br", so they fit the 64-unit subject without cutting.
            for (const char* n = names[i].name; *n != 0; ++n)
                parse.subject[k++] = static_cast<char16_t>(*n);
            parse.subject[k] = 0;
            return parse;
        }
    }
    codec_list_parse parse{};
    parse.codecs = codecs;
    parse.error = codec_list_error::none;
    return parse;
}

// Every message ends with the subject in brackets.
void report_codec_list_error(const codec_list_parse& parse) {
    const char16_t* subject = parse.subject;
    switch (parse.error) {
    case codec_list_error::none:
        return;
    case codec_list_error::empty_name:
        con::report(con::msg::failure, "empty name in the codec list [%s]\n", {subject});
        return;
    case codec_list_error::unknown_codec:
        con::report(con::msg::failure, "unknown codec, the codecs are gzip and br [%s]\n",
                    {subject});
        return;
    case codec_list_error::not_built:
        con::report(con::msg::failure, "codec not available in this build [%s]\n", {subject});
        return;
    }
}

} // namespace codegen
