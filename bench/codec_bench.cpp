// The codecs of the precompressed siblings on a synthetic front end built
// here (JavaScript bundles, a source map, CSS, JSON, SVG, HTML, small files,
// and PNG- and WOFF2-like bytes that do not compress): ratio, speed and
// memory per codec and level, with libdeflate and zopfli beside zlib.
//
// One row per process, so that each row's peak resident memory is its own:
//   codec_bench header
//   codec_bench none | gzip:LEVEL | br:QUALITY:WINDOW | libdeflate:LEVEL | zopfli:ITERATIONS
// bench/codecs runs the rows and prints the table. The streaming codecs run
// as the tool runs them: each file fed in 2 MiB blocks, output through a
// 64 KiB buffer into a file, tables in an arena of the size the tool would
// set aside. libdeflate and zopfli take each file whole and give its
// compressed form whole, which the tool could only do with a buffer of the
// largest file's size and its bound.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codegen/compress_stream.h"
#include "codegen/content_type.h"
#include "codegen/sibling_choice.h"

#if VORLEN_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif
#if VORLEN_BENCH_ZOPFLI
#include <zopfli/gzip_container.h>
#include <zopfli/zopfli.h>
#endif

namespace {

// One input file of the corpus; content_type comes from the file name through
// codegen::detect_content_type, and it decides whether run_files tries a codec on the bytes or
// counts them as served unchanged.
struct bench_file {
    std::string name;
    std::string bytes;
    int content_type;
};

// ---------------------------------------------------------------------------
// The synthetic front end.

class generator {
  public:
    // The seed fixes the whole sequence, so every process that builds the corpus with the same
    // seed gets the same bytes, and rows run in separate processes compare like with like.
    explicit generator(std::uint32_t seed) : random_(seed) {}
    // A plain modulo of the 32-bit draw, so n must not be zero.
    std::uint32_t below(std::uint32_t n) { return random_() % n; }
    // Small indexes much more often than large ones, as names in code are.
    std::uint32_t skewed(std::uint32_t n) {
        // Cubing a uniform u in [0,1) piles the mass near zero: with n = 80, u = 0.5 gives 80 *
        // 0.125 = 10, and u = 0.9 only reaches 58; the modulo keeps the index below n should the
        // product round up to n.
        double u = std::uniform_real_distribution<double>(0, 1)(random_);
        return static_cast<std::uint32_t>(n * u * u * u) % n;
    }
    // decimals 0 gives "0" to "999"; 1 appends one fraction digit; 2 appends a value from 0 to 99
    // without padding, so ".7" and ".07" both appear as ".7".
    std::string number(int decimals) {
        std::string s = std::to_string(below(1000));
        if (decimals > 0) s += "." + std::to_string(below(decimals == 1 ? 10 : 100));
        return s;
    }

  private:
    std::mt19937 random_;
};

// skewed() picks small indexes far more often, so the order of this list sets how often each word
// shows up: the first rows dominate names, selectors and keys.
const char* const words[] = {
    "get",     "set",      "value",   "node",      "item",     "list",    "index",    "state",
    "props",   "render",   "update",  "create",    "element",  "child",   "parent",   "event",
    "handler", "options",  "config",  "data",      "result",   "error",   "callback", "promise",
    "module",  "export",   "default", "instance",  "context",  "length",  "target",   "source",
    "style",   "class",    "name",    "type",      "key",      "map",     "filter",   "reduce",
    "push",    "apply",    "call",    "bind",      "array",    "object",  "string",   "number",
    "width",   "height",   "offset",  "scroll",    "position", "display", "visible",  "hidden",
    "request", "response", "header",  "body",      "status",   "message", "format",   "parse",
    "token",   "cursor",   "range",   "selection", "editor",   "model",   "view",     "layout",
    "theme",   "color",    "border",  "margin",    "padding",  "font",    "size",     "weight"};
// Evaluates to 80 entries, ten rows of eight.
constexpr std::uint32_t word_count = sizeof words / sizeof words[0];

// Half the time a second word is appended in camel case, for example "get" plus "value" giving
// "getValue".
std::string identifier(generator& g) {
    std::string s = words[g.skewed(word_count)];
    if (g.below(2) == 0) {
        std::string second = words[g.skewed(word_count)];
        // Upper-cases by shifting from the lowercase range, which holds because every entry of
        // words starts with a lowercase letter.
        second[0] = static_cast<char>(second[0] - 'a' + 'A');
        s += second;
    }
    return s;
}

// Minified names: one or two letters.
std::string short_name(generator& g) {
    // The first letter is skewed toward 'a', the optional second letter (one time in three) is
    // uniform over the alphabet.
    std::string s(1, static_cast<char>('a' + g.skewed(26)));
    if (g.below(3) == 0) s += static_cast<char>('a' + g.below(26));
    return s;
}

// Picks one of nine statement shapes with equal chance; case 7 opens a function body and the
// default case closes one, so braces appear at about the same rate without any nesting being
// tracked.
std::string js_statement(generator& g, bool minified) {
    auto name = [&] { return minified ? short_name(g) : identifier(g); };
    switch (g.below(9)) {
    case 0:
        return "var " + name() + "=" + name() + "." + identifier(g) + "(" + name() + "," +
               g.number(0) + ");";
    case 1:
        return "if(" + name() + "===null||" + name() + "===void 0)return " + name() + ";";
    case 2:
        return name() + ".prototype." + identifier(g) + "=function(" + name() + "){return this." +
               identifier(g) + "[" + name() + "]};";
    case 3:
        return "throw new Error(\"" + identifier(g) + " " + words[g.below(word_count)] +
               " is not a " + words[g.skewed(word_count)] + "\");";
    case 4:
        return "for(var " + name() + "=0;" + name() + "<" + name() + ".length;" + name() + "++){" +
               name() + ".push(" + name() + "[" + name() + "])}";
    case 5:
        return "return " + name() + "&&" + name() + "." + identifier(g) + "?" + name() + ":" +
               g.number(0) + ";";
    case 6:
        return "this." + identifier(g) + "=" + name() + "." + identifier(g) + "||{};";
    case 7:
        return "function " + name() + "(" + name() + "," + name() + "){";
    default:
        return "}";
    }
}

// Appends whole statements until at least n bytes, then cuts back to exactly n, so the last
// statement is usually truncated; an n below the 13-byte prologue shortens the prologue itself.
std::string javascript(generator& g, std::size_t n, bool minified) {
    std::string s = "\"use strict\";";
    while (s.size() < n) {
        s += js_statement(g, minified);
        // Only the readable form gets newlines; the minified form is one long line, as bundlers
        // emit.
        if (!minified) s += "\n";
    }
    s.resize(n);
    return s;
}

const char base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Builds a JSON source map of exactly n bytes: about half of it mappings text, the rest the
// escaped readable source in sourcesContent.
std::string source_map(generator& g, std::size_t n) {
    std::string s = "{\"version\":3,\"sources\":[\"webpack:///src/app.js\"],\"names\":[";
    // A names array of 200 identifiers comes first, each quoted and separated by commas.
    for (int i = 0; i < 200; ++i)
        s += (i ? ",\"" : "\"") + identifier(g) + "\"";
    s += "],\"mappings\":\"";
    // The mappings grow until the string reaches half of n, so the embedded source is given
    // roughly the other half.
    while (s.size() < n / 2) {
        // Segments of four or five VLQ digits, mostly small deltas.
        int digits = 4 + static_cast<int>(g.below(2));
        for (int d = 0; d < digits; ++d)
            s += base64[g.skewed(g.below(4) == 0 ? 64 : 16)];
        // About one segment in twelve ends a generated line with ';', the rest are separated by
        // ','.
        s += g.below(12) == 0 ? ';' : ',';
    }
    s += "\",\"sourcesContent\":[\"";
    // The source is asked for the remaining length before escaping; escaping newlines and quotes
    // makes it longer, and the resize below cuts the excess.
    std::string source = javascript(g, n - s.size(), false);
    for (char c : source) {
        if (c == '\n')
            s += "\\n";
        else if (c == '"')
            s += "\\\"";
        else
            s += c;
    }
    // Leaves three bytes for the closing quote, bracket and brace, so the result is exactly n
    // bytes.
    s.resize(n - 3);
    s += "\"]}";
    return s;
}

std::string css(generator& g, std::size_t n) {
    static const char* const properties[] = {
        "margin",  "padding", "color",  "background-color", "border",     "font-size",
        "display", "width",   "height", "line-height",      "transition", "opacity"};
    std::string s;
    while (s.size() < n) {
        s += "." + identifier(g) + "-" + words[g.skewed(word_count)];
        if (g.below(3) == 0) s += ":hover";
        s += "{";
        // Each rule gets one to five declarations; a value is either a pixel length with one
        // decimal or '#' followed by three digits from 100 to 999.
        for (std::uint32_t k = 0, m = 1 + g.below(5); k < m; ++k) {
            s += properties[g.skewed(12)];
            s += ":";
            s += g.below(2) ? g.number(1) + "px" : "#" + std::to_string(100 + g.below(900));
            s += ";";
        }
        s += "}\n";
    }
    s.resize(n);
    return s;
}

// Emits an array of records, one per line, until at least n bytes; the cut to n - 1 and the
// closing bracket give exactly n bytes with the last record truncated.
std::string json(generator& g, std::size_t n) {
    std::string s = "[";
    while (s.size() < n) {
        // kind draws only from the first 16 words, which gives that field few distinct values, as
        // an enumeration would have.
        s += "{\"id\":" + std::to_string(g.below(100000)) + ",\"name\":\"" + identifier(g) +
             "\",\"kind\":\"" + words[g.skewed(16)] + "\",\"score\":" + g.number(2) +
             ",\"active\":" + (g.below(2) ? "true" : "false") + ",\"tags\":[\"" +
             words[g.skewed(word_count)] + "\",\"" + words[g.skewed(word_count)] + "\"]},\n";
    }
    s.resize(n - 1);
    s += "]";
    return s;
}

// Each path has a move and 4 to 15 segments, each using one of six command letters drawn uniformly
// with two coordinates.
std::string svg(generator& g, std::size_t n) {
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">\n";
    while (s.size() < n) {
        s += "<path fill=\"#" + std::to_string(100 + g.below(900)) + "\" d=\"M" + g.number(2) +
             " " + g.number(2);
        for (std::uint32_t k = 0, m = 4 + g.below(12); k < m; ++k)
            s += std::string(1, "LCQlcq"[g.below(6)]) + g.number(2) + " " + g.number(2);
        s += "Z\"/>\n";
    }
    s.resize(n);
    return s;
}

std::string html(generator& g, std::size_t n) {
    std::string s = "<!doctype html><html><head><meta charset=\"utf-8\"><title>app</title>"
                    "<link rel=\"stylesheet\" href=\"css/app.css\"></head><body>\n";
    while (s.size() < n)
        s += "<div class=\"" + identifier(g) + "\"><span>" + words[g.below(word_count)] + " " +
             words[g.below(word_count)] + "</span></div>\n";
    s.resize(n);
    return s;
}

// Bytes that do not compress, behind the format's signature.
std::string incompressible(generator& g, std::size_t n, const std::string& signature) {
    // The result is the signature followed by uniform random bytes up to n; if n were shorter than
    // the signature, the signature would be returned whole.
    std::string s = signature;
    while (s.size() < n)
        s += static_cast<char>(g.below(256));
    return s;
}

// All generators share one generator, so the order of these calls fixes every file's bytes:
// adding, removing or reordering a call changes the contents of all files after it.
std::vector<bench_file> front_end() {
    generator g(2024);
    auto type_of = [](const char* name) {
        std::string copy = name;
        // Hands detect_content_type a writable copy of the name rather than the literal or the
        // temporary that add received.
        return codegen::detect_content_type(copy.data());
    };
    std::vector<bench_file> files;
    auto add = [&](const char* name, std::string bytes) {
        files.push_back({name, std::move(bytes), type_of(name)});
    };
    add("js/vendor.js", javascript(g, 1400000, true));
    add("js/app.js", javascript(g, 700000, true));
    add("js/app.js.map", source_map(g, 1300000));
    add("js/worker.js", javascript(g, 250000, false));
    add("css/app.css", css(g, 300000));
    add("data/catalog.json", json(g, 500000));
    add("img/icons.svg", svg(g, 200000));
    add("index.html", html(g, 30000));
    for (int i = 0; i < 8; ++i) {
        // Eight small chunks and stylesheets of growing size, JavaScript from 2000 to 23000 bytes
        // and CSS from 300 to 5200, cover the small-file end of the front end.
        add(("js/chunk" + std::to_string(i) + ".js").c_str(), javascript(g, 2000 + 3000 * i, true));
        add(("css/part" + std::to_string(i) + ".css").c_str(), css(g, 300 + 700 * i));
    }
    add("img/hero.png", incompressible(g, 400000, "\x89PNG\r\n\x1a\n"));
    add("img/logo.png", incompressible(g, 20000, "\x89PNG\r\n\x1a\n"));
    add("fonts/ui.woff2", incompressible(g, 120000, "wOF2"));
    return files;
}

// ---------------------------------------------------------------------------
// Measuring.

struct row_result {
    std::uint64_t text_in = 0, text_out = 0; // files that are tried
    // served_without sums every file as it is; served_with counts a tried file at its compressed
    // size when the sibling is kept and at its own size otherwise, and untried files at their own
    // size.
    std::uint64_t served_without = 0, served_with = 0;
    int kept = 0, tried = 0;
    double seconds = 0;
    std::size_t codec_memory = 0; // arena or allocator peak; 0 when unknown
    // Set to false for codecs that need each whole file in memory at once; the row prints it in
    // the strm column.
    bool streams = true;
};

// The process's peak resident memory, in KiB (Linux).
long peak_rss_kib() {
    // VmHWM is the resident high-water mark the kernel keeps for the process, so it only grows
    // over the run.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

using compress_fn = std::uint64_t (*)(const std::string& input, void* context);

// Only the call to fn is timed, so seconds and the MB/s figure leave out already-compressed files
// and the bookkeeping; a null fn turns every file into an untried, unchanged one.
void run_files(const std::vector<bench_file>& files, row_result& r, compress_fn fn, void* context) {
    for (const bench_file& f : files) {
        r.served_without += f.bytes.size();
        if (codegen::is_already_compressed(f.content_type) || fn == nullptr) {
            r.served_with += f.bytes.size();
            continue;
        }
        auto start = std::chrono::steady_clock::now();
        std::uint64_t out = fn(f.bytes, context);
        r.seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++r.tried;
        r.text_in += f.bytes.size();
        r.text_out += out;
        // The same rule the tool applies decides whether a sibling is worth keeping, given the
        // original and compressed sizes.
        bool keep = codegen::sibling_worth_keeping(f.bytes.size(), out);
        r.kept += keep ? 1 : 0;
        r.served_with += keep ? out : f.bytes.size();
    }
}

// Lives for one row: the arena is attached to arena_memory, and the output file and its 64 KiB
// buffer are reused for every file.
struct stream_context {
    codegen::codec kind;
    codegen::codec_levels levels;
    codec_arena arena;
    std::vector<unsigned char> arena_memory;
    std::vector<unsigned char> out_buf;
    file_handle out;
};

std::uint64_t compress_streaming(const std::string& input, void* context) {
    auto& c = *static_cast<stream_context*>(context);
    // Rewinding and truncating the temporary file before each input keeps its size from growing
    // across files; out_bytes, not the file, gives the count.
    c.out.seek(sys::seek_begin);
    c.out.set_eof();
    codegen::compress_stream s{};
    bool ok = codegen::begin_compress(s, c.kind, c.levels, c.arena, c.out, c.out_buf.data(),
                                      static_cast<std::uint32_t>(c.out_buf.size()));
    // 2 << 20 is 2097152 bytes; a 1.4 MB file goes in one feed, and larger inputs in several, the
    // last one shorter.
    constexpr std::size_t block = 2 << 20;
    for (std::size_t at = 0; ok && at < input.size(); at += block)
        ok = codegen::feed_compress(s, input.data() + at, std::min(block, input.size() - at));
    // finish runs only if every feed succeeded, and the loop stops at the first failed feed.
    ok = ok && codegen::finish_compress(s);
    if (!ok) {
        std::fprintf(stderr, "stream failed: %s\n", codegen::stream_failure_text(s.failure));
        // A failed stream ends the process, since a row with a missing file would give sizes and
        // times that cannot be compared.
        std::exit(1);
    }
    return s.out_bytes;
}

#if VORLEN_BENCH_LIBDEFLATE
// Globals because the allocator hooks take no context; live is the bytes outstanding and peak its
// maximum.
std::size_t libdeflate_live = 0, libdeflate_peak = 0;
void* counting_malloc(std::size_t n) {
    // Sixteen extra bytes in front hold the requested size and keep the returned pointer at
    // malloc's alignment; only n, not the header, is counted.
    auto* p = static_cast<std::size_t*>(std::malloc(n + 16));
    if (p == nullptr) return nullptr;
    *p = n;
    libdeflate_live += n;
    if (libdeflate_live > libdeflate_peak) libdeflate_peak = libdeflate_live;
    return reinterpret_cast<unsigned char*>(p) + 16;
}
void counting_free(void* q) {
    if (q == nullptr) return;
    // Steps back over the same 16-byte header to read the size counted at allocation and to free
    // the block malloc returned.
    auto* p = reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(q) - 16);
    libdeflate_live -= *p;
    std::free(p);
}

std::uint64_t compress_libdeflate(const std::string& input, void* context) {
    auto* c = static_cast<libdeflate_compressor*>(context);
    // A buffer of the library's bound for this input size gives the call room for any result; it
    // is allocated per file and shows only in the RSS column, not in the allocator peak.
    std::vector<unsigned char> out(libdeflate_gzip_compress_bound(c, input.size()));
    return libdeflate_gzip_compress(c, input.data(), input.size(), out.data(), out.size());
}
#endif

#if VORLEN_BENCH_ZOPFLI
std::uint64_t compress_zopfli(const std::string& input, void* context) {
    const auto* options = static_cast<const ZopfliOptions*>(context);
    // zopfli allocates the output itself; it is freed at once because only its size is reported.
    unsigned char* out = nullptr;
    std::size_t size = 0;
    ZopfliGzipCompress(options, reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                       &out, &size);
    std::free(out);
    return size;
}
#endif

void print_row(const std::string& label, const row_result& r, long base_rss_kib) {
    // Throughput uses decimal megabytes of tried input, while the arena column divides by 1048576
    // and so is in MiB.
    double mb = r.text_in / 1e6;
    // ratio is output over input and the "less" column its inverse: 4 MB in and 1 MB out print
    // 0.250 and 4.00x; no tried input prints zeros.
    double ratio = r.text_in ? static_cast<double>(r.text_out) / r.text_in : 0;
    // Stays "-" when the codec's memory is unknown, as in the none and zopfli rows.
    char memory[32] = "-";
    if (r.codec_memory != 0)
        std::snprintf(memory, sizeof memory, "%.2f", r.codec_memory / 1048576.0);
    std::printf("| %-18s | %9.3f | %6.3f | %5.2fx | %8.1f | %7s | %5s | %8.2f | %3d/%-3d | %9.3f "
                "| %9.3f |\n",
                label.c_str(), r.text_out / 1e6, ratio, ratio > 0 ? 1 / ratio : 0,
                r.seconds > 0 ? mb / r.seconds : 0, memory, r.streams ? "yes" : "no",
                (peak_rss_kib() - base_rss_kib) / 1024.0, r.kept, r.tried, r.served_without / 1e6,
                r.served_with / 1e6);
}

int usage() {
    std::fprintf(stderr, "usage: codec_bench header | none | gzip:LEVEL | br:QUALITY:WINDOW | "
                         "libdeflate:LEVEL | zopfli:ITERATIONS\n");
    // Exit status 2 marks a usage error, apart from 1 for a failed stream.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return usage();
    std::string row = argv[1];
    if (row == "header") {
        // The header builds the same corpus as every row only to print the totals of text tried
        // and of bytes left alone.
        std::vector<bench_file> files = front_end();
        std::uint64_t text = 0, other = 0;
        for (const bench_file& f : files)
            (codegen::is_already_compressed(f.content_type) ? other : text) += f.bytes.size();
        std::printf(
            "Front end: %zu files, %.3f MB tried (text), %.3f MB not tried (PNG, WOFF2)\n\n",
            files.size(), text / 1e6, other / 1e6);
        std::printf("| codec              | out MB    | ratio  | less   | MB/s     | arena   | "
                    "strm  | RSS+ MiB | kept    | served MB | w/ sibs   |\n");
        std::printf("|--------------------|-----------|--------|--------|----------|---------|"
                    "-------|----------|---------|-----------|-----------|\n");
        return 0;
    }
    // The corpus is built and held first; the rows' memory is what comes on
    // top of it (the "none" row shows the base).
    std::vector<bench_file> files = front_end();
    // Read after the corpus exists, so each row's RSS column shows only what its codec and buffers
    // added.
    long base = peak_rss_kib();
    row_result r;
    // With no colon, find gives npos and the whole argument becomes the kind.
    std::string kind = row.substr(0, row.find(':'));
    std::vector<int> args;
    // Each colon starts one numeric argument: "br:11:22" gives {11, 22}; atoi turns anything
    // non-numeric into 0.
    for (std::size_t at = row.find(':'); at != std::string::npos; at = row.find(':', at + 1))
        args.push_back(std::atoi(row.c_str() + at + 1));

    if (kind == "none") {
        run_files(files, r, nullptr, nullptr);
        r.streams = true;
        print_row("none", r, base);
        return 0;
    }
    // The argument count must match the codec, one level for gzip, quality and window for br;
    // other counts fall through to the usage error.
    if ((kind == "gzip" && args.size() == 1) || (kind == "br" && args.size() == 2)) {
        auto c = std::make_unique<stream_context>();
        c->kind = kind == "gzip" ? codegen::codec::gzip : codegen::codec::brotli;
        // Starts from the tool's defaults so that only the level fields named by the row differ.
        c->levels = codegen::default_codec_levels;
        if (kind == "gzip") {
            c->levels.gzip_level = args[0];
        } else {
            c->levels.brotli_quality = args[0];
            c->levels.brotli_window = args[1];
        }
        std::size_t size = codegen::codec_arena_bytes(c->kind, c->levels);
        // codec_arena_bytes gives 0 for a codec left out of the build or levels out of range; such
        // a row prints a short note and still exits 0.
        if (size == 0) {
            std::printf("| %-18s | not built or out of range |\n", row.c_str());
            return 0;
        }
        c->arena_memory.resize(size);
        c->arena.attach(c->arena_memory.data(), size);
        c->out_buf.resize(65536);
        c->out.open(u"codec_bench.tmp", sys::generic_read | sys::generic_write, sys::create_always,
                    sys::flag_delete_on_close);
        run_files(files, r, compress_streaming, c.get());
        // The arena as set aside, and (in brackets in the report) what the
        // run took of it.
        r.codec_memory = c->arena.high_water();
        // size >> 10 labels the row in KiB, so an arena of 262144 bytes shows "(256K)".
        print_row(row + " (" + std::to_string(size >> 10) + "K)", r, base);
        return 0;
    }
#if VORLEN_BENCH_LIBDEFLATE
    if (kind == "libdeflate" && args.size() == 1) {
        // Installed before the compressor is allocated, so its allocations pass through the
        // counting hooks and the peak includes them.
        libdeflate_set_memory_allocator(counting_malloc, counting_free);
        libdeflate_compressor* c = libdeflate_alloc_compressor(args[0]);
        run_files(files, r, compress_libdeflate, c);
        libdeflate_free_compressor(c);
        r.codec_memory = libdeflate_peak;
        r.streams = false;
        print_row(row, r, base);
        return 0;
    }
#endif
#if VORLEN_BENCH_ZOPFLI
    if (kind == "zopfli" && args.size() == 1) {
        ZopfliOptions options;
        ZopfliInitOptions(&options);
        // The row's single argument sets zopfli's iteration count; the other options keep their
        // defaults from ZopfliInitOptions.
        options.numiterations = args[0];
        run_files(files, r, compress_zopfli, &options);
        r.streams = false;
        print_row(row, r, base);
        return 0;
    }
#endif
    // Reached for these two kinds whenever the block for that codec was not compiled in or did not
    // take the row.
    if (kind == "libdeflate" || kind == "zopfli") {
        std::printf("| %-18s | not installed when the benchmark was built |\n", row.c_str());
        return 0;
    }
    // Any other kind, or a gzip or br row with the wrong number of arguments.
    return usage();
}
