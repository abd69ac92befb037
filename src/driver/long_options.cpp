#include "driver/long_options.h"

#include <cstddef>
#include <cstdint>

#include "codegen/codec_list.h"
#include "codegen/compress_stream.h"
#include "codegen/http_date.h"
#include "codegen/object_format.h"
#include "fileio/console.h"
#include "walker/exclude.h"

namespace {

// One long option. A new option is one row of the table below.
struct long_option {
    // The name after "--".
    const char* name;
    // The name of its value in the usage text ("SECONDS"); null for an
    // option that takes none.
    const char* value_name;
    // What it does, for its line in the usage text.
    const char* help;
    // Takes the option into the run's options; value is null for an option
    // without one, and never empty. A malformed value is reported here, in
    // one line, as a usage error.
    long_options_result (*take)(run_options& opt, const char16_t* value);
    // The values it takes, for a second line in the usage text; null when
    // the help says enough.
    const char* (*values)() = nullptr;
};

long_options_result take_help(run_options&, const char16_t*) {
    return long_options_result::help;
}
long_options_result take_version(run_options&, const char16_t*) {
    return long_options_result::version;
}

// A whole number in decimal, no greater than max (far below the largest
// 64-bit value, so the digits cannot overflow), into *out. False for any
// other text.
bool parse_whole_number(const char16_t* value, std::uint64_t max, std::uint64_t* out) {
    std::uint64_t n = 0;
    for (const char16_t* p = value; *p; ++p) {
        if (*p < u'0' || *p > u'9' || n > max) return false;
        n = n * 10 + static_cast<std::uint64_t>(*p - u'0');
    }
    if (n > max) return false;
    *out = n;
    return true;
}

// Whole seconds since 1970, in decimal, that a file time can hold.
long_options_result take_clamp_mtime(run_options& opt, const char16_t* value) {
    std::uint64_t seconds = 0;
    if (!parse_whole_number(value, codegen::max_unix_seconds, &seconds)) {
        con::report(con::msg::failure,
                    "--clamp-mtime takes whole seconds since 1970, from 0 to %llu [%s]\n",
                    {static_cast<unsigned long long>(codegen::max_unix_seconds), value});
        return long_options_result::usage_error;
    }
    opt.clamp_dates = true;
    opt.clamp_time = codegen::file_time_of_unix_seconds(seconds);
    return long_options_result::run;
}

// A pattern of paths below a source argument; repeated, each adds one.
long_options_result take_exclude(run_options& opt, const char16_t* value) {
    if (!valid_exclude_pattern(value)) return long_options_result::usage_error;
    opt.exclude.push_back(value);
    return long_options_result::run;
}

long_options_result take_depfile(run_options& opt, const char16_t* value) {
    opt.depfile = value;
    return long_options_result::run;
}

long_options_result take_data_object(run_options& opt, const char16_t* value) {
    if (!codegen::parse_object_format(value, &opt.object_format)) {
        con::report(con::msg::failure, "unsupported data object format [%s]; the formats: %hs\n",
                    {value, codegen::object_format_names()});
        return long_options_result::usage_error;
    }
    opt.data_object = true;
    return long_options_result::run;
}

long_options_result take_precompress(run_options& opt, const char16_t* value) {
    codegen::codec_list_parse parse = codegen::parse_codec_list(value);
    if (parse.error != codegen::codec_list_error::none) {
        codegen::report_codec_list_error(parse);
        return long_options_result::usage_error;
    }
    opt.precompress = parse.codecs;
    return long_options_result::run;
}

// A whole number from min to max into *level; else a usage error naming
// the option and its range.
long_options_result take_level(const char* option, const char16_t* value, int min, int max,
                               int* level) {
    std::uint64_t n = 0;
    if (!parse_whole_number(value, static_cast<std::uint64_t>(max), &n) ||
        n < static_cast<std::uint64_t>(min)) {
        con::report(con::msg::failure, "--%hs takes a whole number from %i to %i [%s]\n",
                    {option, min, max, value});
        return long_options_result::usage_error;
    }
    *level = static_cast<int>(n);
    return long_options_result::run;
}

long_options_result take_gzip_level(run_options& opt, const char16_t* value) {
    return take_level("gzip-level", value, codegen::gzip_level_min, codegen::gzip_level_max,
                      &opt.levels.gzip_level);
}
long_options_result take_brotli_quality(run_options& opt, const char16_t* value) {
    return take_level("brotli-quality", value, codegen::brotli_quality_min,
                      codegen::brotli_quality_max, &opt.levels.brotli_quality);
}
long_options_result take_brotli_window(run_options& opt, const char16_t* value) {
    return take_level("brotli-window", value, codegen::brotli_window_min,
                      codegen::brotli_window_max, &opt.levels.brotli_window);
}

const char* codec_names() {
    return "gzip, br (see --version for this build's)";
}

constexpr long_option options[] = {
    {"help", nullptr, "print this text", take_help},
    {"version", nullptr, "print the version, the codecs and the object formats built in",
     take_version},
    {"clamp-mtime", "SECONDS", "write file dates later than SECONDS since 1970 as SECONDS",
     take_clamp_mtime},
    {"depfile", "FILE", "write a Make rule naming every file and directory walked to FILE",
     take_depfile},
    {"exclude", "PATTERN", "leave out paths below a source that match (*, ?, **/); repeatable",
     take_exclude},
    {"data-object", "FORMAT", "write the data arrays into an object file beside the target",
     take_data_object, codegen::object_format_names},
    {"precompress", "LIST", "add a .gz or .br sibling to each file it makes smaller",
     take_precompress, codec_names},
    {"gzip-level", "N", "gzip siblings at level N, 1 to 9 (default 9)", take_gzip_level},
    {"brotli-quality", "N", "brotli siblings at quality N, 0 to 11 (default 10)",
     take_brotli_quality},
    {"brotli-window", "N", "brotli window of 2^N bytes, 10 to 24 (default 18)", take_brotli_window},
};

void usage_error(const char* format, const char16_t* arg) {
    con::report(con::msg::failure, format, {arg});
}

// The option the argument names ("--name" or "--name=..."), or null; value
// is set to what follows the '=' (null without one).
const long_option* find_option(const char16_t* arg, const char16_t** value) {
    if (arg[0] != u'-' || arg[1] != u'-') return nullptr;
    const char16_t* name = arg + 2;
    for (const long_option& o : options) {
        std::size_t i = 0;
        while (o.name[i] != 0 && name[i] == static_cast<unsigned char>(o.name[i]))
            ++i;
        if (o.name[i] != 0) continue;
        if (name[i] == 0) {
            *value = nullptr;
            return &o;
        }
        if (name[i] == u'=') {
            *value = name + i + 1;
            return &o;
        }
    }
    return nullptr;
}

// One line of the usage text: the option, then what it does from a fixed
// column.
void print_usage_line(const char* option, int length, const char* help) {
    constexpr char spaces[] = "                        ";
    constexpr int column = sizeof spaces - 1;
    const char* pad = spaces + (length + 2 < column ? length : column - 2);
    con::report(con::msg::progress, "\t%hs%hs%hs\n", {option, pad, help});
}

bool is_long_option_form(const char16_t* arg) {
    return arg[0] == u'-' && arg[1] == u'-';
}

} // namespace

long_options_result read_long_options(command_line& cl, run_options& opt) {
    while (cl.more() && is_long_option_form(cl.peek())) {
        const char16_t* arg = cl.take();
        if (arg[2] == 0) {
            cl.long_options_ended = true;
            break;
        }
        const char16_t* value = nullptr;
        const long_option* o = find_option(arg, &value);
        if (o == nullptr) {
            usage_error("unknown option [%s]\n", arg);
            return long_options_result::usage_error;
        }
        if (o->value_name != nullptr && (value == nullptr || *value == 0)) {
            usage_error("option needs a value [%s]\n", arg);
            return long_options_result::usage_error;
        }
        if (o->value_name == nullptr && value != nullptr) {
            usage_error("option takes no value [%s]\n", arg);
            return long_options_result::usage_error;
        }
        long_options_result r = o->take(opt, value);
        if (r != long_options_result::run) return r;
    }
    return long_options_result::run;
}

bool names_long_option(const char16_t* arg) {
    const char16_t* value = nullptr;
    return find_option(arg, &value) != nullptr;
}

void print_long_option_usage() {
    for (const long_option& o : options) {
        char line[128];
        int n = o.value_name ? fmt::narrow(line, sizeof line, "--%s=%s", {o.name, o.value_name})
                             : fmt::narrow(line, sizeof line, "--%s", {o.name});
        if (n >= 0) print_usage_line(line, n, o.help);
        if (o.values && fmt::narrow(line, sizeof line, "%s: %s", {o.value_name, o.values()}) >= 0)
            print_usage_line("", 0, line);
    }
    print_usage_line("--", 2, "end of the long options: a target may then begin with --");
}
