// The content types: every listed extension by its member, the order the
// lookup relies on, the keys around the listed ones, and a name that is
// no name.
//
// Longer than 300 lines: the table of every listed extension, written out by
// hand, is the expectation.
#include "codegen/content_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <vorlen/ko_resource.h>

#include "support/harness.h"

namespace {

using codegen::content_type_names;
using codegen::detect_content_type;
using codegen::extension_count;
using codegen::extension_list;
using codegen::extension_types;
using codegen::find_extension;

// Taken from the consumer kit's enumeration, so the fallback check also confirms that codegen's
// index 8 agrees with it.
constexpr int octet = HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM;

// One expected pair: an extension and the type it must give.
struct extension_type {
    const char* extension;
    int type;
};

// Every listed extension, by the member it maps to.
const struct {
    // The member's value in the consumer kit's enumeration, compared directly with
    // extension_types.
    int type;
    // Every extension that must map to this member. Across all members there must be exactly
    // extension_count of them.
    std::vector<const char*> extensions;
} extensions_by_type[] = {
    {HTTP_CONTENT_TYPE_APPLICATION_BOOK, {"book"}},
    {HTTP_CONTENT_TYPE_APPLICATION_EPUB_ZIP, {"epub"}},
    {HTTP_CONTENT_TYPE_APPLICATION_HTA, {"hta"}},
    {HTTP_CONTENT_TYPE_APPLICATION_JAVA_ARCHIVE, {"jar"}},
    {HTTP_CONTENT_TYPE_APPLICATION_JAVASCRIPT, {"js"}},
    {HTTP_CONTENT_TYPE_APPLICATION_JSON, {"json"}},
    {HTTP_CONTENT_TYPE_APPLICATION_MS_WORD, {"doc", "dot"}},
    {HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM,
     {"bin", "chm", "com", "cur", "deploy", "dsp", "dump", "exe", "fla", "img", "iso", "java",
      "msi", "o", "rar", "raw"}},
    {HTTP_CONTENT_TYPE_APPLICATION_ONENOTE, {"one"}},
    {HTTP_CONTENT_TYPE_APPLICATION_PDF, {"pdf"}},
    {HTTP_CONTENT_TYPE_APPLICATION_PKIX_CRL, {"crl"}},
    {HTTP_CONTENT_TYPE_APPLICATION_POSTSCRIPT, {"ai", "eps", "ps"}},
    {HTTP_CONTENT_TYPE_APPLICATION_RTF, {"rtf"}},
    {HTTP_CONTENT_TYPE_APPLICATION_VND_MS_CAB_COMPRESSED, {"cab"}},
    {HTTP_CONTENT_TYPE_APPLICATION_VND_MS_EXCEL, {"xls"}},
    {HTTP_CONTENT_TYPE_APPLICATION_VND_MS_OFFICE_CALX, {"calx"}},
    {HTTP_CONTENT_TYPE_APPLICATION_VND_MS_PKI_SECCAT, {"cat"}},
    {HTTP_CONTENT_TYPE_APPLICATION_VND_MS_POWERPOINT, {"pps", "ppt"}},
    {HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_PRESENTATIONML_SLIDESHOW,
     {"ppsx"}},
    {HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_PRESENTATIONML_PRESENTATION,
     {"pptx"}},
    {HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_WORDPROCESSINGML_DOCUMENT,
     {"docx"}},
    {HTTP_CONTENT_TYPE_APPLICATION_VND_RN_REALMEDIA, {"rm"}},
    {HTTP_CONTENT_TYPE_APPLICATION_VND_VISIO, {"vsd", "vsx"}},
    {HTTP_CONTENT_TYPE_APPLICATION_WINHLP, {"hlp"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_7Z_COMPRESSED, {"001", "7z"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_BZIP, {"bz"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_BZIP2, {"bz2"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_CHAT, {"chat"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_COMPRESS, {"z"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_COMPRESSED, {"tgz"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_CSH, {"csh"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_GTAR, {"gtar"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_GZIP, {"gz"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_IMA, {"ima"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_INDESIGN, {"indd"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_JAVA_APPLET, {"class"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_MS_APPLICATION, {"application"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_MS_SHORTCUT, {"lnk"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_MSDOWNLOAD, {"dll"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_MSWRITE, {"wri"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_NAVI_ANIMATION, {"ani"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_PEM_FILE, {"pem"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_SH, {"sh"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_SHOCKWAVE_FLASH, {"swf"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_TAR, {"tar"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_TCL, {"tcl"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_TEX, {"tex"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_X509_CA_CERT, {"cer", "crt", "der"}},
    {HTTP_CONTENT_TYPE_APPLICATION_X_ZIP_COMPRESSED, {"zip"}},
    {HTTP_CONTENT_TYPE_AUDIO_AAC, {"aac"}},
    {HTTP_CONTENT_TYPE_AUDIO_AIFF, {"aifc", "aiff"}},
    {HTTP_CONTENT_TYPE_AUDIO_BASIC, {"au", "snd"}},
    {HTTP_CONTENT_TYPE_AUDIO_MID, {"mid", "midi", "rmi"}},
    {HTTP_CONTENT_TYPE_AUDIO_MP4, {"m4a"}},
    {HTTP_CONTENT_TYPE_AUDIO_MPEG, {"mp3", "mpa"}},
    {HTTP_CONTENT_TYPE_AUDIO_OGG, {"oga", "ogg", "spx"}},
    {HTTP_CONTENT_TYPE_AUDIO_VND_RN_REALAUDIO, {"ra", "ram,"}},
    {HTTP_CONTENT_TYPE_AUDIO_WAV, {"wav"}},
    {HTTP_CONTENT_TYPE_AUDIO_X_AIFF, {"aif"}},
    {HTTP_CONTENT_TYPE_AUDIO_X_M4R, {"m4r"}},
    {HTTP_CONTENT_TYPE_AUDIO_X_MPEGURL, {"m3u"}},
    {HTTP_CONTENT_TYPE_AUDIO_X_MS_WMA, {"wma"}},
    {HTTP_CONTENT_TYPE_FONT_OTF, {"otf"}},
    {HTTP_CONTENT_TYPE_FONT_TTF, {"ttf"}},
    {HTTP_CONTENT_TYPE_FONT_WOFF, {"woff"}},
    {HTTP_CONTENT_TYPE_FONT_WOFF2, {"woff2"}},
    {HTTP_CONTENT_TYPE_IMAGE_APNG, {"apng"}},
    {HTTP_CONTENT_TYPE_IMAGE_AVIF, {"avif"}},
    {HTTP_CONTENT_TYPE_IMAGE_AVIFS, {"avifs"}},
    {HTTP_CONTENT_TYPE_IMAGE_BMP, {"bmp", "dib"}},
    {HTTP_CONTENT_TYPE_IMAGE_GIF, {"gif"}},
    {HTTP_CONTENT_TYPE_IMAGE_HEIC, {"heic"}},
    {HTTP_CONTENT_TYPE_IMAGE_HEICS, {"heics"}},
    {HTTP_CONTENT_TYPE_IMAGE_HEIF, {"heif"}},
    {HTTP_CONTENT_TYPE_IMAGE_HEIFS, {"heifs"}},
    {HTTP_CONTENT_TYPE_IMAGE_JPEG, {"jpe", "jpeg", "jpg"}},
    {HTTP_CONTENT_TYPE_IMAGE_PNG, {"png", "pnz"}},
    {HTTP_CONTENT_TYPE_IMAGE_PSD, {"psd"}},
    {HTTP_CONTENT_TYPE_IMAGE_SVG_XML, {"svg", "svgz"}},
    {HTTP_CONTENT_TYPE_IMAGE_TIFF, {"tiff"}},
    {HTTP_CONTENT_TYPE_IMAGE_WEBP, {"webp"}},
    {HTTP_CONTENT_TYPE_IMAGE_X_ICON, {"ico"}},
    {HTTP_CONTENT_TYPE_MESSAGE_RFC822, {"eml", "mht", "mhtml", "nws"}},
    {HTTP_CONTENT_TYPE_TEXT_ASP, {"asp"}},
    {HTTP_CONTENT_TYPE_TEXT_CSS, {"css"}},
    {HTTP_CONTENT_TYPE_TEXT_CSV, {"csv"}},
    {HTTP_CONTENT_TYPE_TEXT_HTML, {"htm", "html"}},
    {HTTP_CONTENT_TYPE_TEXT_JSCRIPT, {"jsx"}},
    {HTTP_CONTENT_TYPE_TEXT_MARKDOWN, {"md"}},
    {HTTP_CONTENT_TYPE_TEXT_PASCAL, {"p", "pas"}},
    {HTTP_CONTENT_TYPE_TEXT_PLAIN,
     {"asm", "bat", "c", "c++", "cc", "cmd", "cpp", "def", "h", "hh", "inf", "ini", "log", "m",
      "map", "rc", "txt"}},
    {HTTP_CONTENT_TYPE_TEXT_VBSCRIPT, {"vbs"}},
    {HTTP_CONTENT_TYPE_TEXT_X_FORTRAN, {"f", "f77", "f90"}},
    {HTTP_CONTENT_TYPE_TEXT_X_SCRIPT_PYTHON, {"py"}},
    {HTTP_CONTENT_TYPE_TEXT_X_SPEECH, {"talk"}},
    {HTTP_CONTENT_TYPE_TEXT_X_URL, {"url"}},
    {HTTP_CONTENT_TYPE_TEXT_XML, {"conf", "config", "dtd", "manifest", "vml", "xml"}},
    {HTTP_CONTENT_TYPE_VIDEO_AVI, {"avi"}},
    {HTTP_CONTENT_TYPE_VIDEO_AVS_VIDEO, {"avs"}},
    {HTTP_CONTENT_TYPE_VIDEO_MP4, {"m4v", "mp4", "mp4v"}},
    {HTTP_CONTENT_TYPE_VIDEO_MPEG, {"m1v", "mp2", "mpe", "mpeg", "mpg", "mpv2"}},
    {HTTP_CONTENT_TYPE_VIDEO_OGG, {"ogm", "ogv"}},
    {HTTP_CONTENT_TYPE_VIDEO_QUICKTIME, {"mov"}},
    {HTTP_CONTENT_TYPE_VIDEO_VND_DLNA_MPEG_TTS, {"m2ts", "ts"}},
    {HTTP_CONTENT_TYPE_VIDEO_VND_RN_REALVIDEO, {"rv"}},
    {HTTP_CONTENT_TYPE_VIDEO_WEBM, {"webm"}},
    {HTTP_CONTENT_TYPE_VIDEO_X_FLV, {"flv"}},
    {HTTP_CONTENT_TYPE_VIDEO_X_MATROSKA, {"mkv"}},
    {HTTP_CONTENT_TYPE_VIDEO_X_MS_ASF, {"asf", "asr", "asx", "nsc"}},
    {HTTP_CONTENT_TYPE_VIDEO_X_MS_WMV, {"wmv"}},
    {HTTP_CONTENT_TYPE_VIDEO_X_SGI_MOVIE, {"movie"}},
};

// The same, one extension at a time.
std::vector<extension_type> known_extensions() {
    // Flattens the table, keeping each extension with its member's type.
    std::vector<extension_type> all;
    for (const auto& t : extensions_by_type)
        for (const char* e : t.extensions)
            all.push_back({e, t.type});
    return all;
}

bool unsigned_less(const char* a, const char* b) {
    // Compares bytes as unsigned values, and a string sorts before every longer one it begins.
    // This is the order strcmp gives, so find_extension is checked against the order it assumes.
    return std::lexicographical_compare(reinterpret_cast<const unsigned char*>(a),
                                        reinterpret_cast<const unsigned char*>(a) + std::strlen(a),
                                        reinterpret_cast<const unsigned char*>(b),
                                        reinterpret_cast<const unsigned char*>(b) + std::strlen(b));
}

TEST(extension_list, is_strictly_sorted_by_unsigned_bytes) {
    for (int i = 1; i < extension_count; ++i) {
        // Strictly less, so a duplicate fails just as an inversion does.
        EXPECT_TRUE(unsigned_less(extension_list[i - 1], extension_list[i]))
            << i << ": \"" << extension_list[i - 1] << "\" then \"" << extension_list[i] << '"';
    }
    EXPECT_STREQ(extension_list[0], "001");
    // Slot 93 is the first probe of the binary search.
    EXPECT_STREQ(extension_list[93], "json");
    EXPECT_STREQ(extension_list[extension_count - 1], "zip");
}

TEST(extension_list, holds_exactly_the_known_extensions) {
    // With equal counts and each expected extension landing on its own slot, the list and the
    // expectation match one to one.
    ASSERT_EQ(known_extensions().size(), static_cast<std::size_t>(extension_count));
    std::vector<bool> seen(extension_count, false);
    for (const extension_type& e : known_extensions()) {
        // Looked up through the binary search itself, so a break in the sort or the search shows
        // here.
        const int position = find_extension(e.extension);
        ASSERT_GE(position, 0) << e.extension;
        ASSERT_LT(position, extension_count) << e.extension;
        EXPECT_STREQ(extension_list[position], e.extension);
        EXPECT_EQ(extension_types[position], e.type) << e.extension;
        // Catches two expected extensions resolving to the same slot.
        EXPECT_FALSE(seen[position]) << e.extension;
        seen[position] = true;
    }
}

// The same text with its letters in alternating case, starting upper.
std::string mixed_case(const char* text, bool upper_first) {
    // Only letters flip the case, so digits, '+' and ',' do not use up a turn. "json" gives "JsOn"
    // from upper and "jSoN" from lower; "c++" gives "C++".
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

// The same rule detect_content_type applies: only 'A' to 'Z' change.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return text;
}

TEST(detect_content_type, every_extension_in_any_case) {
    for (const extension_type& e : known_extensions()) {
        // A bare extension, the same in mixed case, one after "index.", and one after directories
        // with dots and both slash kinds.
        const std::string names[] = {
            e.extension,
            mixed_case(e.extension, true),
            "index." + mixed_case(e.extension, false),
            "WWW/Sub.Dir\\My.File." + mixed_case(e.extension, true),
        };
        for (const std::string& given : names) {
            std::string name = given;
            EXPECT_EQ(detect_content_type(name.data()), e.type) << given;
            // The whole name is lowered in place, directories and file name included, not only the
            // key.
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
    // Each case gives a name, the type it must give and the name after lowering.
    const name_case cases[] = {
        {"INDEX.HTML", HTTP_CONTENT_TYPE_TEXT_HTML, "index.html"},
        {"archive.tar.gz", HTTP_CONTENT_TYPE_APPLICATION_X_GZIP, "archive.tar.gz"},
        {"Archive.GZ.Tar", HTTP_CONTENT_TYPE_APPLICATION_X_TAR, "archive.gz.tar"},
        {"www\\img\\LOGO.PNG", HTTP_CONTENT_TYPE_IMAGE_PNG, "www\\img\\logo.png"},
        // No '.': the whole name is the key, directories included.
        {"json", HTTP_CONTENT_TYPE_APPLICATION_JSON, "json"},
        {"JSON", HTTP_CONTENT_TYPE_APPLICATION_JSON, "json"},
        {"www/json", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "www/json"},
        {"Makefile", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "makefile"},
        {"README", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "readme"},
        // A '.' in a directory counts when the file name has none.
        {"site.old/readme", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "site.old/readme"},
        {"site.old/JSON", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "site.old/json"},
        {"a.b/js", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "a.b/js"},
        // Ending with '.': the empty key.
        {"file.", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "file."},
        {".", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "."},
        {"a.js.", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "a.js."},
        // A name that begins with '.'.
        {".htaccess", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, ".htaccess"},
        {".JS", HTTP_CONTENT_TYPE_APPLICATION_JAVASCRIPT, ".js"},
        // Only "ram," with its comma is listed; "c++" keeps its plus signs.
        {"clip.ram", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "clip.ram"},
        {"clip.RAM,", HTTP_CONTENT_TYPE_AUDIO_VND_RN_REALAUDIO, "clip.ram,"},
        {"clip.ra", HTTP_CONTENT_TYPE_AUDIO_VND_RN_REALAUDIO, "clip.ra"},
        {"main.C++", HTTP_CONTENT_TYPE_TEXT_PLAIN, "main.c++"},
        {"main.c+", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "main.c+"},
        // Whole, exact matches only: no prefix, no longer key, no padding.
        {"x.jso", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.jso"},
        {"x.jsonx", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.jsonx"},
        {"x.applications", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.applications"},
        {"x.applicatio", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.applicatio"},
        {"x. json", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x. json"},
        {"x.json ", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.json "},
        // Keys before the first and after the last entry.
        {"x.000", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.000"},
        {"x.001", HTTP_CONTENT_TYPE_APPLICATION_X_7Z_COMPRESSED, "x.001"},
        {"x.+", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.+"},
        {"x.zip", HTTP_CONTENT_TYPE_APPLICATION_X_ZIP_COMPRESSED, "x.zip"},
        {"x.zzz", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.zzz"},
        {"x.~", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.~"},
        // Only 'A' to 'Z' are lowered; bytes from 0x80 up stay as they are.
        {"CAF\xC9.CSS", HTTP_CONTENT_TYPE_TEXT_CSS, "caf\xC9.css"},
        {"x.C\xD3S", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.c\xD3s"},
        {"x.\xC3\x89ML", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.\xC3\x89ml"},
        {"x.@[`{", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "x.@[`{"},
    };
    // A fresh writable copy for each case, since the call changes its argument.
    for (const name_case& c : cases) {
        std::string name = c.given;
        EXPECT_EQ(detect_content_type(name.data()), c.type) << c.given;
        EXPECT_EQ(name, c.name_after);
    }
}

TEST(detect_content_type, some_members_are_never_the_result) {
    // These members have no extension: only a listed extension or the
    // fallback, octet-stream, can come out.
    const int never[] = {
        HTTP_CONTENT_TYPE_ACCESS_BLOCKED,
        HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_SPREADSHEETML_SHEET,
        HTTP_CONTENT_TYPE_APPLICATION_X_MS_MANIFEST,
        HTTP_CONTENT_TYPE_APPLICATION_X_TEXINFO,
        HTTP_CONTENT_TYPE_MESSAGE_HTTP,
        HTTP_CONTENT_TYPE_TEXT_JSON};
    for (int i = 0; i < extension_count; ++i) {
        // Every stored type must index content_type_names.
        EXPECT_LT(extension_types[i], codegen::content_type_count) << extension_list[i];
        for (int member : never)
            EXPECT_NE(extension_types[i], member) << extension_list[i];
    }
    // The extensions that look like those members map elsewhere.
    const name_case look_alikes[] = {
        {"data.json", HTTP_CONTENT_TYPE_APPLICATION_JSON, "data.json"},
        {"app.manifest", HTTP_CONTENT_TYPE_TEXT_XML, "app.manifest"},
        {"book.xls", HTTP_CONTENT_TYPE_APPLICATION_VND_MS_EXCEL, "book.xls"},
        {"book.xlsx", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "book.xlsx"},
        {"doc.texi", HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM, "doc.texi"},
    };
    for (const name_case& c : look_alikes) {
        std::string name = c.given;
        EXPECT_EQ(detect_content_type(name.data()), c.type) << c.given;
    }
}

TEST(content_type_names, members_the_records_name) {
    // Spot checks spread over the index range: the first, the last and members near the fallback.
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
        // 18 is the length of "HTTP_CONTENT_TYPE_".
        EXPECT_EQ(std::strncmp(content_type_names[i], "HTTP_CONTENT_TYPE_", 18), 0) << i;
    }
}

TEST(detect_content_type, invalid_name_is_reported) {
    {
        // Collects what is written to the console inside this block, so the exact message text can
        // be compared.
        test::console_capture console;
        EXPECT_EQ(detect_content_type(nullptr), octet);
        EXPECT_EQ(console.out(), "cannot detect content type: invalid file name\n");
    }
    {
        test::console_capture console;
        // The byte after the terminator must stay 'X': an empty name is not walked past its end.
        char empty[2] = {'\0', 'X'};
        EXPECT_EQ(detect_content_type(empty), octet);
        EXPECT_EQ(console.out(), "cannot detect content type: invalid file name\n");
        EXPECT_EQ(empty[1], 'X');
    }
    {
        // An unlisted extension gives octet-stream without a word.
        test::console_capture console;
        // An unlisted extension gives the fallback and, unlike a null or empty name, writes
        // nothing to the console.
        char name[] = "notes.xyz";
        EXPECT_EQ(detect_content_type(name), octet);
        EXPECT_EQ(console.out(), "");
    }
}

} // namespace
