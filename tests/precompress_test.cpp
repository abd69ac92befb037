// --precompress: siblings beside the files they compress, in text and in
// object mode, the rule that keeps one, the types never tried, names that
// clash, and a sibling that cannot be made. The compressed bytes are judged
// by zlib and the brotli decoder, here and in a compiled consumer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "codegen/codec_list.h"
#include "support/consumer.h"
#include "support/harness.h"

#if VORLEN_HAVE_ZLIB
#include <zlib.h>
#endif
#if VORLEN_HAVE_BROTLI
#include <brotli/decode.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr long long june_2022 = 1654073377; // Wed, 01 Jun 2022 08:49:37 GMT

#if VORLEN_HAVE_ZLIB

// The gzip member the tool is meant to write: deflate at the level with a
// 32 KiB window and memory level 8, a header with no name, time 0 and the
// operating system byte 255. Made here in one call, independently of the
// tool's streaming.
std::string gzip_of(const std::string& bytes, int level) {
    z_stream z = {};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    gz_header header = {};
    header.os = 255;
    EXPECT_EQ(deflateSetHeader(&z, &header), Z_OK);
    std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Bytes as the generated array's values: little-endian 64-bit words, the
// last one filled with zeros, 400 to a line.
std::string values_text(const std::string& bytes) {
    std::string text;
    std::size_t words = (bytes.size() + 7) / 8;
    for (std::size_t w = 0; w < words; ++w) {
        unsigned long long v = 0;
        for (std::size_t i = 0; i < 8 && w * 8 + i < bytes.size(); ++i)
            v |= static_cast<unsigned long long>(static_cast<unsigned char>(bytes[w * 8 + i]))
                 << (8 * i);
        char word[19];
        std::snprintf(word, sizeof word, "0x%016llx", v);
        if (w > 0) text += w % 400 == 0 ? ",\n\t\t" : ", ";
        text += word;
    }
    return text;
}

// One record of the web namespace, as the tool writes it at depth 1.
std::string record(const std::string& label, const std::string& name, unsigned name_offset,
                   const std::string& type, std::size_t size) {
    std::string data = "ko_res_data::ko_res_path::" + label;
    std::string sz = std::to_string(size);
    return "\t\tconst ko_resource " + label + " =\n\t\t{\n" + "\t\t\tL\"" + name + "\",\n" +
           "\t\t\t" + data + ",\n" + "\t\t\t" + data + " + 1,\n" + "\t\t\t" + data + " + 5,\n" +
           "\t\t\t" + data + " + " + std::to_string(name_offset) + ",\n" + "\t\t\t" + type + ",\n" +
           "\t\t\tTXT_ENCODING_ANSI,\n" + "\t\t\t" + sz + ",\n\t\t\t" + sz + ",\n\t\t\t" +
           std::to_string(size / 2) + ",\n" +
           "\t\t\treinterpret_cast<const char *>(ko_res_data::" + label + "),\n" +
           "\t\t\treinterpret_cast<const char *>(ko_res_data::" + label + ") + 0,\n" +
           "\t\t\t\"Wed, 01 Jun 2022 08:49:37 GMT\",\n" +
           "\t\t\t\"wed, 01 jun 2022 08:49:37 gmt\",\n" + "\t\t};\n\n";
}

std::string array(const std::string& label, const std::string& path, const std::string& bytes) {
    return "\tnamespace ko_res_path { static const char " + label + "[] = \"/" + path + "\"; }\n" +
           "\tconst uint64_t " + label + "[" + std::to_string((bytes.size() + 7) / 8) +
           "] =\n\t{\n\t\t" + values_text(bytes) + "\n\t};\n\n";
}

TEST(precompress, a_gzip_sibling_follows_its_file_in_the_array_records_index_and_header) {
    test::temp_dir dir;
    // Text that gzip makes far smaller; an image of zeros, which would
    // compress as well but is of a type that is never tried; a style sheet
    // too small to save 512 bytes.
    const std::string text(1000, 'a');
    const std::string png(1000, '\0');
    test::write_file(dir / "web/a.txt", text);
    test::write_file(dir / "web/b.png", png);
    test::write_file(dir / "web/c.css", "x{}");
    test::set_all_mtimes(dir.path(), june_2022);
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process({"--precompress=gzip", "out.cpp", "web"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string gz = gzip_of(text, 9);
    ASSERT_LT(gz.size(), 100u);

    EXPECT_EQ(r.out, ":: resource builder for tavrix  2022-05-31\n\n"
                     "<out.cpp>  \n<out.h>  \n<out.1.tmp>\n<out.2.tmp>\n<out.3.tmp>\n<out.4.tmp>\n"
                     "<out.gz.tmp>\n\n"
                     "[web]\n\n[web/*]\n web/a.txt\n web/a.txt.gz\n web/b.png\n web/c.css\n"
                     "\n\n[finished]\n");
    EXPECT_EQ(test::read_file(dir / "out.cpp"),
              "#include \"pch.h\"\n\n\n"
              "namespace ko_res_data\n{\n" +
                  array("web_a_txt", "web/a.txt", text) +
                  array("web_a_txt_gz", "web/a.txt.gz", gz) + array("web_b_png", "web/b.png", png) +
                  array("web_c_css", "web/c.css", "x{}") +
                  "}\n\n\n"
                  "namespace ko_res\n{\n"
                  "namespace web\n\t{\n" +
                  record("web_a_txt", "a.txt", 5, "HTTP_CONTENT_TYPE_TEXT_PLAIN", 1000) +
                  record("web_a_txt_gz", "a.txt.gz", 5, "HTTP_CONTENT_TYPE_APPLICATION_X_GZIP",
                         gz.size()) +
                  record("web_b_png", "b.png", 5, "HTTP_CONTENT_TYPE_IMAGE_PNG", 1000) +
                  record("web_c_css", "c.css", 5, "HTTP_CONTENT_TYPE_TEXT_CSS", 3) +
                  "\n\t\tconst ko_resource * all[] =\n\t\t{\n"
                  "\t\t\t&::ko_res::web::web_a_txt,\n"
                  "\t\t\t&::ko_res::web::web_a_txt_gz,\n"
                  "\t\t\t&::ko_res::web::web_b_png,\n"
                  "\t\t\t&::ko_res::web::web_c_css,\n"
                  "\t\t};\n\n\t\tconst size_t all_length = ARRAYSIZE(all);\n"
                  "\t}\n\n"
                  "\n\tconst ko_resource * all[] =\n\t{\n"
                  "\t\tnullptr,\n"
                  "\t};\n\n\tconst size_t all_length = 0;\n"
                  "\n\tvoid sort_all()\n\t{\n"
                  "\t\tqsort(all, all_length, sizeof(*all), ko_res_compare);\n"
                  "\t\tqsort(web::all, web::all_length, sizeof(*web::all), ko_res_compare);\n"
                  "\t}\n"
                  "}\n\n\n");
    EXPECT_EQ(test::read_file(dir / "out.h"),
              "namespace ko_res\n{\n"
              "\n\tnamespace web\n\t{\n"
              "\t\textern const ko_resource web_a_txt;\n"
              "\t\textern const ko_resource web_a_txt_gz;\n"
              "\t\textern const ko_resource web_b_png;\n"
              "\t\textern const ko_resource web_c_css;\n"
              "\n\t\textern const ko_resource * all[];\n\t\textern const size_t all_length;\n"
              "\t}\n\n"
              "\n\textern const ko_resource * all[];\n\textern const size_t all_length;\n"
              "}\n\n\n");
}

// The size member of the first record at or after `at`: the line after
// its encoding. -1 when there is none.
long size_after(const std::string& cpp, std::size_t at) {
    if (at == std::string::npos) return -1;
    at = cpp.find("TXT_ENCODING_", at);
    if (at == std::string::npos) return -1;
    at = cpp.find_first_not_of('\t', cpp.find('\n', at) + 1);
    return std::strtol(cpp.c_str() + at, nullptr, 10);
}

// The size member of the record labelled label; -1 when there is none.
long recorded_size(const std::string& cpp, const std::string& label) {
    return size_after(cpp, cpp.find("const ko_resource " + label + " ="));
}

TEST(precompress, a_sibling_is_kept_by_the_rule_on_the_size_zlib_gives) {
    // Random bytes of a text type compress to nothing less; a run of one
    // byte compresses to almost nothing. Between them the sizes that meet
    // the rule exactly, or miss it by a byte, come from mixing the two, so
    // what decides is the compressed size zlib gives.
    struct keep_case {
        std::size_t random;
        std::size_t repeated;
    };
    const keep_case cases[] = {{0, 600},    {0, 500},      {4000, 0},   {4000, 500},
                               {4000, 600}, {10000, 1200}, {10000, 900}};
    for (const keep_case& c : cases) {
        test::temp_dir dir;
        std::string text = test::random_bytes(c.random, 7) + std::string(c.repeated, 'r');
        test::write_file(dir / "w/f.txt", text);
        test::scoped_cwd cwd(dir.path());
        test::run_result r = test::run_in_process({"--precompress=gzip", "-q", "out.cpp", "w"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        std::size_t original = text.size();
        std::size_t compressed = gzip_of(text, 9).size();
        bool keep = compressed < original && original - compressed >= 512 &&
                    (original - compressed) * 10 >= original;
        std::string cpp = test::read_file(dir / "out.cpp");
        SCOPED_TRACE(std::to_string(original) + " to " + std::to_string(compressed));
        if (keep) {
            EXPECT_EQ(recorded_size(cpp, "w_f_txt_gz"), static_cast<long>(compressed));
        } else {
            EXPECT_EQ(recorded_size(cpp, "w_f_txt_gz"), -1);
        }
        EXPECT_EQ(recorded_size(cpp, "w_f_txt"), static_cast<long>(original));
    }
}

TEST(precompress, the_dependency_file_names_the_same_inputs_with_siblings) {
    test::temp_dir dir;
    test::write_file(dir / "web/a.txt", std::string(3000, 'a'));
    test::write_file(dir / "web/b.css", std::string(3000, 'b'));
    test::scoped_cwd cwd(dir.path());
    ASSERT_EQ(test::run_in_process({"--depfile=plain.d", "-q", "plain.cpp", "web"}).exit_code, 0);
    test::run_result r =
        test::run_in_process({"--depfile=sib.d", "--precompress=gzip", "-q", "sib.cpp", "web"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    ASSERT_NE(test::read_file(dir / "sib.cpp").find("web_a_txt_gz"), std::string::npos);
    const std::string inputs = ": \\\n web \\\n web/a.txt \\\n web/b.css\n\n"
                               "web:\n\nweb/a.txt:\n\nweb/b.css:\n";
    EXPECT_EQ(test::read_file(dir / "plain.d"), "plain.cpp" + inputs);
    EXPECT_EQ(test::read_file(dir / "sib.d"), "sib.cpp" + inputs);
}

TEST(precompress, a_file_of_the_siblings_name_is_embedded_and_no_sibling_is_made) {
    test::temp_dir dir;
    const std::string js(2000, ';');
    test::write_file(dir / "web/app.js", js);
    test::write_file(dir / "web/app.js.gz", "the user's own");
    test::set_all_mtimes(dir.path(), june_2022);
    test::scoped_cwd cwd(dir.path());
    // In the walk's order, and with the user's file named first.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--precompress=gzip", "out.cpp", "web"},
          {"--precompress=gzip", "out.cpp", "web/app.js.gz", "web/app.js"}}) {
        test::run_result r = test::run_in_process(args);
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find(" web/app.js.gz  (not made: a file of this name exists)\n"),
                  std::string::npos)
            << r.out;
        std::string cpp = test::read_file(dir / "out.cpp");
        // One record of the path, holding the user's bytes.
        std::size_t first = cpp.find("\"/web/app.js.gz\"");
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(cpp.find("\"/web/app.js.gz\"", first + 1), std::string::npos);
        EXPECT_NE(cpp.find("L\"app.js.gz\""), std::string::npos);
        EXPECT_EQ(size_after(cpp, cpp.find("L\"app.js.gz\"")), 14);
    }
}

TEST(precompress, a_sibling_that_cannot_be_written_fails_the_run_and_the_file_stays) {
    test::temp_dir dir;
    test::write_file(dir / "web/a.txt", std::string(3000, 'a'));
    test::write_file(dir / "web/b.txt", std::string(3000, 'b'));
    test::scoped_cwd cwd(dir.path());
    // The staging file of the codec refuses every write: its writes are
    // the only ones that begin with gzip's magic bytes.
    test::scoped_api api;
    sys::api().write_file = [](sys::handle h, const void* data, std::uint32_t count,
                               std::uint32_t* done) {
        const auto* p = static_cast<const unsigned char*>(data);
        if (count >= 2 && p[0] == 0x1f && p[1] == 0x8b) {
            *done = 0;
            sys::api().set_last_error(112);
            return false;
        }
        return sys::native_api().write_file(h, data, count, done);
    };
    test::run_result r = test::run_in_process({"--precompress=gzip", "out.cpp", "web"});
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find("sibling not made, failed to write the compressed data to the staging "
                         "file [web/a.txt.gz]\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[web/b.txt.gz]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n[FAILED]\n"), std::string::npos);
    // The files themselves are embedded and the output put in place.
    std::string cpp = test::read_file(dir / "out.cpp");
    EXPECT_EQ(recorded_size(cpp, "web_a_txt"), 3000);
    EXPECT_EQ(recorded_size(cpp, "web_b_txt"), 3000);
    EXPECT_EQ(cpp.find("a.txt.gz"), std::string::npos);
}

#endif // VORLEN_HAVE_ZLIB

#if VORLEN_HAVE_ZLIB && VORLEN_HAVE_BROTLI

// A consumer that looks every sibling of the web index up by its
// original's path, decompresses it with zlib or the brotli decoder and
// compares it with the original's bytes; prints one line per sibling.
constexpr char sibling_checker[] = R"(#include <brotli/decode.h>
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
int main() {
    ko_res::sort_all();
    int bad = 0;
    for (size_t i = 0; i < ko_res::web::all_length; ++i) {
        const ko_resource& r = *ko_res::web::all[i];
        std::string path = r.path_top_a;
        bool gz = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
        bool br = path.size() > 3 && path.compare(path.size() - 3, 3, ".br") == 0;
        if (!gz && !br) continue;
        ko_res_choice c = ko_res_negotiate_top(ko_res::web::all, ko_res::web::all_length,
                                               path.substr(0, path.size() - 3).c_str(),
                                               gz ? "gzip" : "br");
        if (!c.original || c.send != &r) { std::printf("%s: not negotiated\n", path.c_str()); ++bad; continue; }
        std::vector<unsigned char> out(c.original->size + 1);
        size_t n = out.size();
        bool ok;
        if (gz) {
            z_stream z = {};
            inflateInit2(&z, 15 + 16);
            z.next_in = (Bytef*)r.data; z.avail_in = r.size;
            z.next_out = out.data(); z.avail_out = (uInt)n;
            ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_in == 0;
            n = z.total_out;
            inflateEnd(&z);
        } else {
            ok = BrotliDecoderDecompress(r.size, (const uint8_t*)r.data, &n, out.data()) ==
                 BROTLI_DECODER_RESULT_SUCCESS;
        }
        ok = ok && n == c.original->size && std::memcmp(out.data(), c.original->data, n) == 0 &&
             std::strcmp(r.date, c.original->date) == 0 && r.encoding == TXT_ENCODING_ANSI;
        std::printf("%s %s %u\n", path.c_str(), ok ? "ok" : "BAD", (unsigned)n);
        bad += !ok;
    }
    return bad;
}
)";

// A tree for the round trips: text of several blocks, text that begins as
// UTF-16 does, an image never tried and a file too small.
// Returns what the checker prints for it.
std::string write_round_trip_tree(const fs::path& dir) {
    std::string big;
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += "function f" + std::to_string(i % 997) + "(a, b) { return a * " +
               std::to_string(i % 13) + " + b; }\n";
    test::write_file(dir / "web/app.js", big);
    test::write_file(dir / "web/utf16.txt",
                     std::string("\xFF\xFE", 2) + std::string(4000, 'u') + std::string(1, '\0'));
    test::write_file(dir / "web/logo.png", std::string(5000, 'p'));
    test::write_file(dir / "web/tiny.css", "a{}");
    std::string size = std::to_string(big.size());
    return "app.js.br ok " + size + "\napp.js.gz ok " + size +
           "\nutf16.txt.br ok 4003\nutf16.txt.gz ok 4003\n";
}

// Compiles the pair (and the object, when there is one) with the checker
// above and runs it; what it printed, or the failure.
std::string run_sibling_checker(const fs::path& dir, const std::string& compiler,
                                const std::string& object, bool& ok) {
    std::ofstream(dir / "check.cpp") << sibling_checker;
    std::string consumer = std::string(VORLEN_SOURCE_DIR) + "/tests/consumer/kit";
    std::vector<std::string> args = {"-std=c++17",
                                     "-O0",
                                     "-iquote",
                                     dir.string(),
                                     "-I" + consumer,
                                     "-I" + std::string(VORLEN_SOURCE_DIR) + "/include",
                                     "-DGENERATED_HEADER=\"out.h\"",
                                     "-include",
                                     consumer + "/pch.h",
                                     (dir / "out.cpp").string(),
                                     (dir / "check.cpp").string()};
    if (!object.empty()) args.push_back((dir / object).string());
    for (const char* more : {"-lz", "-lbrotlidec", "-o"})
        args.push_back(more);
    args.push_back((dir / "check").string());
    std::string built = test::run_program(compiler, args);
    if (!built.empty()) {
        ok = false;
        return built;
    }
    return test::output_of((dir / "check").string(), {}, ok);
}

TEST(precompress, the_compiled_siblings_decompress_to_their_files_in_text_mode) {
    test::temp_dir dir;
    const std::string expected_check = write_round_trip_tree(dir.path());
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process(
        {"--precompress=br,gzip", "--brotli-quality=5", "-q", "out.cpp", "web"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    for (const std::string& compiler : test::compilers()) {
        bool ok = false;
        std::string printed = run_sibling_checker(dir.path(), compiler, "", ok);
        EXPECT_TRUE(ok) << compiler << ": " << printed;
        EXPECT_EQ(printed, expected_check) << compiler;
    }
}

TEST(precompress, object_mode_carries_the_same_siblings) {
    test::temp_dir dir;
    const std::string expected_check = write_round_trip_tree(dir.path());
    test::scoped_cwd cwd(dir.path());
    test::run_result r =
        test::run_in_process({"--precompress=gzip,br", "--brotli-quality=5",
                              "--data-object=elf64-x86-64", "-q", "out.cpp", "web"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    bool ok = false;
    std::string printed = run_sibling_checker(dir.path(), "g++", "out.o", ok);
    EXPECT_TRUE(ok) << printed;
    EXPECT_EQ(printed, expected_check);
}

#endif // VORLEN_HAVE_ZLIB && VORLEN_HAVE_BROTLI

TEST(precompress, without_the_option_nothing_changes_and_no_codec_file_is_made) {
    test::temp_dir dir;
    test::write_file(dir / "web/a.txt", std::string(3000, 'a'));
    test::scoped_cwd cwd(dir.path());
    test::run_result r = test::run_in_process({"out.cpp", "web"});
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.find("gz.tmp"), std::string::npos);
    EXPECT_EQ(test::read_file(dir / "out.cpp").find("a.txt.gz"), std::string::npos);
}

TEST(precompress, a_codec_this_build_lacks_is_refused_before_anything_is_written) {
    bool any_missing = false;
    for (codegen::codec c : {codegen::codec::gzip, codegen::codec::brotli}) {
        if (codegen::codec_built(c)) continue;
        any_missing = true;
        test::temp_dir dir;
        test::write_file(dir / "a.txt", "a");
        test::scoped_cwd cwd(dir.path());
        std::string name = codegen::codec_name(c);
        test::run_result r = test::run_in_process({"--precompress=" + name, "out.cpp", "a.txt"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out.rfind("codec not available in this build [" + name + "]\n", 0), 0u)
            << r.out;
        EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"a.txt"});
    }
    if (!any_missing) GTEST_SKIP() << "this build has every codec";
}

} // namespace
