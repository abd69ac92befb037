#include "codegen/content_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <vorlen/ko_resource.h>

#include "platform/sys.h"

namespace {

using codegen::content_type_names;
using codegen::detect_content_type;
using codegen::extension_count;
using codegen::extension_list;
using codegen::extension_types;
using codegen::find_extension;

struct extension_type {
    const char* extension;
    int type;
};

// Every listed extension with the member it maps to, member by member.
// clang-format off
const extension_type known_extensions[] = {
    {"book", 1},
    {"epub", 2},
    {"hta", 3},
    {"jar", 4},
    {"js", 5},
    {"json", 6},
    {"doc", 7}, {"dot", 7},
    {"bin", 8}, {"chm", 8}, {"com", 8}, {"cur", 8}, {"deploy", 8}, {"dsp", 8}, {"dump", 8},
    {"exe", 8}, {"fla", 8}, {"img", 8}, {"iso", 8}, {"java", 8}, {"msi", 8}, {"o", 8}, {"rar", 8},
    {"raw", 8},
    {"one", 9},
    {"pdf", 10},
    {"crl", 11},
    {"ai", 12}, {"eps", 12}, {"ps", 12},
    {"rtf", 13},
    {"cab", 14},
    {"xls", 15},
    {"calx", 16},
    {"cat", 17},
    {"pps", 18}, {"ppt", 18},
    {"ppsx", 19},
    {"pptx", 20},
    {"docx", 22},
    {"rm", 23},
    {"vsd", 24}, {"vsx", 24},
    {"hlp", 25},
    {"001", 26}, {"7z", 26},
    {"bz", 27},
    {"bz2", 28},
    {"chat", 29},
    {"z", 30},
    {"tgz", 31},
    {"csh", 32},
    {"gtar", 33},
    {"gz", 34},
    {"ima", 35},
    {"indd", 36},
    {"class", 37},
    {"application", 38},
    {"lnk", 40},
    {"dll", 41},
    {"wri", 42},
    {"ani", 43},
    {"pem", 44},
    {"sh", 45},
    {"swf", 46},
    {"tar", 47},
    {"tcl", 48},
    {"tex", 49},
    {"cer", 51}, {"crt", 51}, {"der", 51},
    {"zip", 52},
    {"aac", 53},
    {"aifc", 54}, {"aiff", 54},
    {"au", 55}, {"snd", 55},
    {"mid", 56}, {"midi", 56}, {"rmi", 56},
    {"m4a", 57},
    {"mp3", 58}, {"mpa", 58},
    {"oga", 59}, {"ogg", 59}, {"spx", 59},
    {"ra", 60}, {"ram,", 60},
    {"wav", 61},
    {"aif", 62},
    {"m4r", 63},
    {"m3u", 64},
    {"wma", 65},
    {"otf", 66},
    {"ttf", 67},
    {"woff", 68},
    {"woff2", 69},
    {"apng", 70},
    {"avif", 71},
    {"avifs", 72},
    {"bmp", 73}, {"dib", 73},
    {"gif", 74},
    {"heic", 75},
    {"heics", 76},
    {"heif", 77},
    {"heifs", 78},
    {"jpe", 79}, {"jpeg", 79}, {"jpg", 79},
    {"png", 80}, {"pnz", 80},
    {"psd", 81},
    {"svg", 82}, {"svgz", 82},
    {"tiff", 83},
    {"webp", 84},
    {"ico", 85},
    {"eml", 87}, {"mht", 87}, {"mhtml", 87}, {"nws", 87},
    {"asp", 88},
    {"css", 89},
    {"csv", 90},
    {"htm", 91}, {"html", 91},
    {"jsx", 92},
    {"md", 94},
    {"p", 95}, {"pas", 95},
    {"asm", 96}, {"bat", 96}, {"c", 96}, {"c++", 96}, {"cc", 96}, {"cmd", 96}, {"cpp", 96},
    {"def", 96}, {"h", 96}, {"hh", 96}, {"inf", 96}, {"ini", 96}, {"log", 96}, {"m", 96},
    {"map", 96}, {"rc", 96}, {"txt", 96},
    {"vbs", 97},
    {"f", 98}, {"f77", 98}, {"f90", 98},
    {"py", 99},
    {"talk", 100},
    {"url", 101},
    {"conf", 102}, {"config", 102}, {"dtd", 102}, {"manifest", 102}, {"vml", 102}, {"xml", 102},
    {"avi", 103},
    {"avs", 104},
    {"m4v", 105}, {"mp4", 105}, {"mp4v", 105},
    {"m1v", 106}, {"mp2", 106}, {"mpe", 106}, {"mpeg", 106}, {"mpg", 106}, {"mpv2", 106},
    {"ogm", 107}, {"ogv", 107},
    {"mov", 108},
    {"m2ts", 109}, {"ts", 109},
    {"rv", 110},
    {"webm", 111},
    {"flv", 112},
    {"mkv", 113},
    {"asf", 114}, {"asr", 114}, {"asx", 114}, {"nsc", 114},
    {"wmv", 115},
    {"movie", 116},
};
// clang-format on

bool unsigned_less(const char* a, const char* b) {
    return std::lexicographical_compare(reinterpret_cast<const unsigned char*>(a),
                                        reinterpret_cast<const unsigned char*>(a) + std::strlen(a),
                                        reinterpret_cast<const unsigned char*>(b),
                                        reinterpret_cast<const unsigned char*>(b) + std::strlen(b));
}

TEST(extension_list, is_strictly_sorted_by_unsigned_bytes) {
    for (int i = 1; i < extension_count; ++i) {
        EXPECT_TRUE(unsigned_less(extension_list[i - 1], extension_list[i]))
            << i << ": \"" << extension_list[i - 1] << "\" then \"" << extension_list[i] << '"';
    }
    EXPECT_STREQ(extension_list[0], "001");
    EXPECT_STREQ(extension_list[93], "json");
    EXPECT_STREQ(extension_list[extension_count - 1], "zip");
}

TEST(extension_list, holds_exactly_the_known_extensions) {
    ASSERT_EQ(std::size(known_extensions), static_cast<std::size_t>(extension_count));
    std::vector<bool> seen(extension_count, false);
    for (const extension_type& e : known_extensions) {
        const int position = find_extension(e.extension);
        ASSERT_GE(position, 0) << e.extension;
        ASSERT_LT(position, extension_count) << e.extension;
        EXPECT_STREQ(extension_list[position], e.extension);
        EXPECT_EQ(extension_types[position], e.type) << e.extension;
        EXPECT_FALSE(seen[position]) << e.extension;
        seen[position] = true;
    }
}

// The same text with its letters in alternating case, starting upper.
std::string mixed_case(const char* text, bool upper_first) {
    std::string out;
    bool upper = upper_first;
    for (const char* p = text; *p != '\0'; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z') {
            if (upper) c = static_cast<char>(c - 0x20);
            upper = !upper;
        }
        out += c;
    }
    return out;
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return text;
}

TEST(detect_content_type, every_extension_in_any_case) {
    for (const extension_type& e : known_extensions) {
        const std::string names[] = {
            e.extension,
            mixed_case(e.extension, true),
            "index." + mixed_case(e.extension, false),
            "WWW/Sub.Dir\\My.File." + mixed_case(e.extension, true),
        };
        for (const std::string& given : names) {
            std::string name = given;
            EXPECT_EQ(detect_content_type(name.data()), e.type) << given;
            EXPECT_EQ(name, lowered(given));
        }
    }
}

struct name_case {
    const char* given;
    int type;
    const char* name_after;
};

TEST(detect_content_type, takes_the_text_after_the_last_dot) {
    const name_case cases[] = {
        {"INDEX.HTML", 91, "index.html"},
        {"archive.tar.gz", 34, "archive.tar.gz"},
        {"Archive.GZ.Tar", 47, "archive.gz.tar"},
        {"www\\img\\LOGO.PNG", 80, "www\\img\\logo.png"},
        // No '.': the whole name is the key, directories included.
        {"json", 6, "json"},
        {"JSON", 6, "json"},
        {"www/json", 8, "www/json"},
        {"Makefile", 8, "makefile"},
        {"README", 8, "readme"},
        // A '.' in a directory counts when the file name has none.
        {"site.old/readme", 8, "site.old/readme"},
        {"site.old/JSON", 8, "site.old/json"},
        {"a.b/js", 8, "a.b/js"},
        // Ending with '.': the empty key.
        {"file.", 8, "file."},
        {".", 8, "."},
        {"a.js.", 8, "a.js."},
        // A name that begins with '.'.
        {".htaccess", 8, ".htaccess"},
        {".JS", 5, ".js"},
        // Only "ram," with its comma is listed; "c++" keeps its plus signs.
        {"clip.ram", 8, "clip.ram"},
        {"clip.RAM,", 60, "clip.ram,"},
        {"clip.ra", 60, "clip.ra"},
        {"main.C++", 96, "main.c++"},
        {"main.c+", 8, "main.c+"},
        // Whole, exact matches only: no prefix, no longer key, no padding.
        {"x.jso", 8, "x.jso"},
        {"x.jsonx", 8, "x.jsonx"},
        {"x.applications", 8, "x.applications"},
        {"x.applicatio", 8, "x.applicatio"},
        {"x. json", 8, "x. json"},
        {"x.json ", 8, "x.json "},
        // Keys before the first and after the last entry.
        {"x.000", 8, "x.000"},
        {"x.001", 26, "x.001"},
        {"x.+", 8, "x.+"},
        {"x.zip", 52, "x.zip"},
        {"x.zzz", 8, "x.zzz"},
        {"x.~", 8, "x.~"},
        // Only 'A' to 'Z' are lowered; bytes from 0x80 up stay as they are.
        {"CAF\xC9.CSS", 89, "caf\xC9.css"},
        {"x.C\xD3S", 8, "x.c\xD3s"},
        {"x.\xC3\x89ML", 8, "x.\xC3\x89ml"},
        {"x.@[`{", 8, "x.@[`{"},
    };
    for (const name_case& c : cases) {
        std::string name = c.given;
        EXPECT_EQ(detect_content_type(name.data()), c.type) << c.given;
        EXPECT_EQ(name, c.name_after);
    }
}

TEST(detect_content_type, some_members_are_never_the_result) {
    // Members 0, 21, 39, 50, 86 and 93 have no extension: only a listed
    // extension or the fallback 8 can come out.
    const int never[] = {0, 21, 39, 50, 86, 93};
    for (int i = 0; i < extension_count; ++i) {
        EXPECT_LT(extension_types[i], codegen::content_type_count) << extension_list[i];
        for (int member : never)
            EXPECT_NE(extension_types[i], member) << extension_list[i];
    }
    // The extensions that look like those members map elsewhere.
    const name_case look_alikes[] = {
        {"data.json", 6, "data.json"}, {"app.manifest", 102, "app.manifest"},
        {"book.xls", 15, "book.xls"},  {"book.xlsx", 8, "book.xlsx"},
        {"doc.texi", 8, "doc.texi"},
    };
    for (const name_case& c : look_alikes) {
        std::string name = c.given;
        EXPECT_EQ(detect_content_type(name.data()), c.type) << c.given;
    }
}

TEST(content_type_names, members_the_records_name) {
    const struct {
        int index;
        const char* name;
        const char* media_type;
    } members[] = {
        {0, "HTTP_CONTENT_TYPE_ACCESS_BLOCKED", "access/blocked"},
        {6, "HTTP_CONTENT_TYPE_APPLICATION_JSON", "application/json"},
        {8, "HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM", "application/octet-stream"},
        {21, "HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_SPREADSHEETML_SHEET",
         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {34, "HTTP_CONTENT_TYPE_APPLICATION_X_GZIP", "application/x-gzip"},
        {60, "HTTP_CONTENT_TYPE_AUDIO_VND_RN_REALAUDIO", "audio/vnd.rn-realaudio"},
        {76, "HTTP_CONTENT_TYPE_IMAGE_HEICS", "image/heic-sequence"},
        {89, "HTTP_CONTENT_TYPE_TEXT_CSS", "text/css"},
        {91, "HTTP_CONTENT_TYPE_TEXT_HTML", "text/html"},
        {93, "HTTP_CONTENT_TYPE_TEXT_JSON", "text/json"},
        {99, "HTTP_CONTENT_TYPE_TEXT_X_SCRIPT_PYTHON", "text/x-script.phyton"},
        {116, "HTTP_CONTENT_TYPE_VIDEO_X_SGI_MOVIE", "video/x-sgi-movie"},
    };
    for (const auto& m : members) {
        EXPECT_STREQ(content_type_names[m.index], m.name);
        // The media type the consumer kit gives the member.
        EXPECT_STREQ(http_content_type_media[m.index], m.media_type);
    }
    // Every name is an enumerator of the same family.
    for (int i = 0; i < codegen::content_type_count; ++i) {
        EXPECT_EQ(std::strncmp(content_type_names[i], "HTTP_CONTENT_TYPE_", 18), 0) << i;
    }
}

// Collects what is written to the console while it lives.
class console_capture {
  public:
    console_capture() : saved_(sys::api().write_console) {
        text().clear();
        sys::api().write_console = [](sys::std_stream which, const char16_t* units,
                                      std::size_t count) {
            if (which == sys::std_output) text().append(units, count);
        };
    }
    ~console_capture() { sys::api().write_console = saved_; }
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    static std::u16string& text() {
        static std::u16string captured;
        return captured;
    }

  private:
    void (*saved_)(sys::std_stream, const char16_t*, std::size_t);
};

TEST(detect_content_type, invalid_name_is_reported) {
    {
        console_capture capture;
        EXPECT_EQ(detect_content_type(nullptr), 8);
        EXPECT_EQ(console_capture::text(), u"cannot detect content type: invalid file name\n");
    }
    {
        console_capture capture;
        char empty[2] = {'\0', 'X'};
        EXPECT_EQ(detect_content_type(empty), 8);
        EXPECT_EQ(console_capture::text(), u"cannot detect content type: invalid file name\n");
        EXPECT_EQ(empty[1], 'X');
    }
    {
        // An unlisted extension gives 8 without a word.
        console_capture capture;
        char name[] = "notes.xyz";
        EXPECT_EQ(detect_content_type(name), 8);
        EXPECT_EQ(console_capture::text(), u"");
    }
}

} // namespace
