/*
 * Maps a file name to a content-type index by its extension. content_type_names holds one
 * enumerator name per index. extension_list is sorted by unsigned bytes and runs in parallel with
 * extension_types, which gives each extension's index into content_type_names. detect_content_type
 * lowers the name in place, takes the text after its last '.', and looks it up through
 * find_extension's binary search. An unlisted key falls back to the octet-stream index.
 */
#include "codegen/content_type.h"

#include <cstring>

#include "fileio/console.h"

namespace codegen {

// Laid out by hand: one name per line with its index, and the extensions and
// their types eight to a line, so that the two parallel arrays line up.
// clang-format off
const char* const content_type_names[content_type_count] = {
    /*   0 */ "HTTP_CONTENT_TYPE_ACCESS_BLOCKED",
    /*   1 */ "HTTP_CONTENT_TYPE_APPLICATION_BOOK",
    /*   2 */ "HTTP_CONTENT_TYPE_APPLICATION_EPUB_ZIP",
    /*   3 */ "HTTP_CONTENT_TYPE_APPLICATION_HTA",
    /*   4 */ "HTTP_CONTENT_TYPE_APPLICATION_JAVA_ARCHIVE",
    /*   5 */ "HTTP_CONTENT_TYPE_APPLICATION_JAVASCRIPT",
    /*   6 */ "HTTP_CONTENT_TYPE_APPLICATION_JSON",
    /*   7 */ "HTTP_CONTENT_TYPE_APPLICATION_MS_WORD",
    /*   8 */ "HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM",
    /*   9 */ "HTTP_CONTENT_TYPE_APPLICATION_ONENOTE",
    /*  10 */ "HTTP_CONTENT_TYPE_APPLICATION_PDF",
    /*  11 */ "HTTP_CONTENT_TYPE_APPLICATION_PKIX_CRL",
    /*  12 */ "HTTP_CONTENT_TYPE_APPLICATION_POSTSCRIPT",
    /*  13 */ "HTTP_CONTENT_TYPE_APPLICATION_RTF",
    /*  14 */ "HTTP_CONTENT_TYPE_APPLICATION_VND_MS_CAB_COMPRESSED",
    /*  15 */ "HTTP_CONTENT_TYPE_APPLICATION_VND_MS_EXCEL",
    /*  16 */ "HTTP_CONTENT_TYPE_APPLICATION_VND_MS_OFFICE_CALX",
    /*  17 */ "HTTP_CONTENT_TYPE_APPLICATION_VND_MS_PKI_SECCAT",
    /*  18 */ "HTTP_CONTENT_TYPE_APPLICATION_VND_MS_POWERPOINT",
    /*  19 */ "HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_PRESENTATIONML_SLIDESHOW",
    /*  20 */ "HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_PRESENTATIONML_PRESENTATION",
    /*  21 */ "HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_SPREADSHEETML_SHEET",
    /*  22 */ "HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_WORDPROCESSINGML_DOCUMENT",
    /*  23 */ "HTTP_CONTENT_TYPE_APPLICATION_VND_RN_REALMEDIA",
    /*  24 */ "HTTP_CONTENT_TYPE_APPLICATION_VND_VISIO",
    /*  25 */ "HTTP_CONTENT_TYPE_APPLICATION_WINHLP",
    /*  26 */ "HTTP_CONTENT_TYPE_APPLICATION_X_7Z_COMPRESSED",
    /*  27 */ "HTTP_CONTENT_TYPE_APPLICATION_X_BZIP",
    /*  28 */ "HTTP_CONTENT_TYPE_APPLICATION_X_BZIP2",
    /*  29 */ "HTTP_CONTENT_TYPE_APPLICATION_X_CHAT",
    /*  30 */ "HTTP_CONTENT_TYPE_APPLICATION_X_COMPRESS",
    /*  31 */ "HTTP_CONTENT_TYPE_APPLICATION_X_COMPRESSED",
    /*  32 */ "HTTP_CONTENT_TYPE_APPLICATION_X_CSH",
    /*  33 */ "HTTP_CONTENT_TYPE_APPLICATION_X_GTAR",
    /*  34 */ "HTTP_CONTENT_TYPE_APPLICATION_X_GZIP",
    /*  35 */ "HTTP_CONTENT_TYPE_APPLICATION_X_IMA",
    /*  36 */ "HTTP_CONTENT_TYPE_APPLICATION_X_INDESIGN",
    /*  37 */ "HTTP_CONTENT_TYPE_APPLICATION_X_JAVA_APPLET",
    /*  38 */ "HTTP_CONTENT_TYPE_APPLICATION_X_MS_APPLICATION",
    /*  39 */ "HTTP_CONTENT_TYPE_APPLICATION_X_MS_MANIFEST",
    /*  40 */ "HTTP_CONTENT_TYPE_APPLICATION_X_MS_SHORTCUT",
    /*  41 */ "HTTP_CONTENT_TYPE_APPLICATION_X_MSDOWNLOAD",
    /*  42 */ "HTTP_CONTENT_TYPE_APPLICATION_X_MSWRITE",
    /*  43 */ "HTTP_CONTENT_TYPE_APPLICATION_X_NAVI_ANIMATION",
    /*  44 */ "HTTP_CONTENT_TYPE_APPLICATION_X_PEM_FILE",
    /*  45 */ "HTTP_CONTENT_TYPE_APPLICATION_X_SH",
    /*  46 */ "HTTP_CONTENT_TYPE_APPLICATION_X_SHOCKWAVE_FLASH",
    /*  47 */ "HTTP_CONTENT_TYPE_APPLICATION_X_TAR",
    /*  48 */ "HTTP_CONTENT_TYPE_APPLICATION_X_TCL",
    /*  49 */ "HTTP_CONTENT_TYPE_APPLICATION_X_TEX",
    /*  50 */ "HTTP_CONTENT_TYPE_APPLICATION_X_TEXINFO",
    /*  51 */ "HTTP_CONTENT_TYPE_APPLICATION_X_X509_CA_CERT",
    /*  52 */ "HTTP_CONTENT_TYPE_APPLICATION_X_ZIP_COMPRESSED",
    /*  53 */ "HTTP_CONTENT_TYPE_AUDIO_AAC",
    /*  54 */ "HTTP_CONTENT_TYPE_AUDIO_AIFF",
    /*  55 */ "HTTP_CONTENT_TYPE_AUDIO_BASIC",
    /*  56 */ "HTTP_CONTENT_TYPE_AUDIO_MID",
    /*  57 */ "HTTP_CONTENT_TYPE_AUDIO_MP4",
    /*  58 */ "HTTP_CONTENT_TYPE_AUDIO_MPEG",
    /*  59 */ "HTTP_CONTENT_TYPE_AUDIO_OGG",
    /*  60 */ "HTTP_CONTENT_TYPE_AUDIO_VND_RN_REALAUDIO",
    /*  61 */ "HTTP_CONTENT_TYPE_AUDIO_WAV",
    /*  62 */ "HTTP_CONTENT_TYPE_AUDIO_X_AIFF",
    /*  63 */ "HTTP_CONTENT_TYPE_AUDIO_X_M4R",
    /*  64 */ "HTTP_CONTENT_TYPE_AUDIO_X_MPEGURL",
    /*  65 */ "HTTP_CONTENT_TYPE_AUDIO_X_MS_WMA",
    /*  66 */ "HTTP_CONTENT_TYPE_FONT_OTF",
    /*  67 */ "HTTP_CONTENT_TYPE_FONT_TTF",
    /*  68 */ "HTTP_CONTENT_TYPE_FONT_WOFF",
    /*  69 */ "HTTP_CONTENT_TYPE_FONT_WOFF2",
    /*  70 */ "HTTP_CONTENT_TYPE_IMAGE_APNG",
    /*  71 */ "HTTP_CONTENT_TYPE_IMAGE_AVIF",
    /*  72 */ "HTTP_CONTENT_TYPE_IMAGE_AVIFS",
    /*  73 */ "HTTP_CONTENT_TYPE_IMAGE_BMP",
    /*  74 */ "HTTP_CONTENT_TYPE_IMAGE_GIF",
    /*  75 */ "HTTP_CONTENT_TYPE_IMAGE_HEIC",
    /*  76 */ "HTTP_CONTENT_TYPE_IMAGE_HEICS",
    /*  77 */ "HTTP_CONTENT_TYPE_IMAGE_HEIF",
    /*  78 */ "HTTP_CONTENT_TYPE_IMAGE_HEIFS",
    /*  79 */ "HTTP_CONTENT_TYPE_IMAGE_JPEG",
    /*  80 */ "HTTP_CONTENT_TYPE_IMAGE_PNG",
    /*  81 */ "HTTP_CONTENT_TYPE_IMAGE_PSD",
    /*  82 */ "HTTP_CONTENT_TYPE_IMAGE_SVG_XML",
    /*  83 */ "HTTP_CONTENT_TYPE_IMAGE_TIFF",
    /*  84 */ "HTTP_CONTENT_TYPE_IMAGE_WEBP",
    /*  85 */ "HTTP_CONTENT_TYPE_IMAGE_X_ICON",
    /*  86 */ "HTTP_CONTENT_TYPE_MESSAGE_HTTP",
    /*  87 */ "HTTP_CONTENT_TYPE_MESSAGE_RFC822",
    /*  88 */ "HTTP_CONTENT_TYPE_TEXT_ASP",
    /*  89 */ "HTTP_CONTENT_TYPE_TEXT_CSS",
    /*  90 */ "HTTP_CONTENT_TYPE_TEXT_CSV",
    /*  91 */ "HTTP_CONTENT_TYPE_TEXT_HTML",
    /*  92 */ "HTTP_CONTENT_TYPE_TEXT_JSCRIPT",
    /*  93 */ "HTTP_CONTENT_TYPE_TEXT_JSON",
    /*  94 */ "HTTP_CONTENT_TYPE_TEXT_MARKDOWN",
    /*  95 */ "HTTP_CONTENT_TYPE_TEXT_PASCAL",
    /*  96 */ "HTTP_CONTENT_TYPE_TEXT_PLAIN",
    /*  97 */ "HTTP_CONTENT_TYPE_TEXT_VBSCRIPT",
    /*  98 */ "HTTP_CONTENT_TYPE_TEXT_X_FORTRAN",
    /*  99 */ "HTTP_CONTENT_TYPE_TEXT_X_SCRIPT_PYTHON",
    /* 100 */ "HTTP_CONTENT_TYPE_TEXT_X_SPEECH",
    /* 101 */ "HTTP_CONTENT_TYPE_TEXT_X_URL",
    /* 102 */ "HTTP_CONTENT_TYPE_TEXT_XML",
    /* 103 */ "HTTP_CONTENT_TYPE_VIDEO_AVI",
    /* 104 */ "HTTP_CONTENT_TYPE_VIDEO_AVS_VIDEO",
    /* 105 */ "HTTP_CONTENT_TYPE_VIDEO_MP4",
    /* 106 */ "HTTP_CONTENT_TYPE_VIDEO_MPEG",
    /* 107 */ "HTTP_CONTENT_TYPE_VIDEO_OGG",
    /* 108 */ "HTTP_CONTENT_TYPE_VIDEO_QUICKTIME",
    /* 109 */ "HTTP_CONTENT_TYPE_VIDEO_VND_DLNA_MPEG_TTS",
    /* 110 */ "HTTP_CONTENT_TYPE_VIDEO_VND_RN_REALVIDEO",
    /* 111 */ "HTTP_CONTENT_TYPE_VIDEO_WEBM",
    /* 112 */ "HTTP_CONTENT_TYPE_VIDEO_X_FLV",
    /* 113 */ "HTTP_CONTENT_TYPE_VIDEO_X_MATROSKA",
    /* 114 */ "HTTP_CONTENT_TYPE_VIDEO_X_MS_ASF",
    /* 115 */ "HTTP_CONTENT_TYPE_VIDEO_X_MS_WMV",
    /* 116 */ "HTTP_CONTENT_TYPE_VIDEO_X_SGI_MOVIE",
};

// Binary search depends on this order. A new extension goes into its sorted slot, and its type
// goes into the same slot of extension_types. For example, "c" then "c++" then "cab", because '+'
// is a lower byte than 'a'.
const char* const extension_list[extension_count] = {
    /*   0 */ "001", "7z", "aac", "ai", "aif", "aifc", "aiff", "ani",
    /*   8 */ "apng", "application", "asf", "asm", "asp", "asr", "asx", "au",
    /*  16 */ "avi", "avif", "avifs", "avs", "bat", "bin", "bmp", "book",
    /*  24 */ "bz", "bz2", "c", "c++", "cab", "calx", "cat", "cc",
    /*  32 */ "cer", "chat", "chm", "class", "cmd", "com", "conf", "config",
    /*  40 */ "cpp", "crl", "crt", "csh", "css", "csv", "cur", "def",
    /*  48 */ "deploy", "der", "dib", "dll", "doc", "docx", "dot", "dsp",
    /*  56 */ "dtd", "dump", "eml", "eps", "epub", "exe", "f", "f77",
    /*  64 */ "f90", "fla", "flv", "gif", "gtar", "gz", "h", "heic",
    /*  72 */ "heics", "heif", "heifs", "hh", "hlp", "hta", "htm", "html",
    /*  80 */ "ico", "ima", "img", "indd", "inf", "ini", "iso", "jar",
    /*  88 */ "java", "jpe", "jpeg", "jpg", "js", "json", "jsx", "lnk",
    /*  96 */ "log", "m", "m1v", "m2ts", "m3u", "m4a", "m4r", "m4v",
    /* 104 */ "manifest", "map", "md", "mht", "mhtml", "mid", "midi", "mkv",
    /* 112 */ "mov", "movie", "mp2", "mp3", "mp4", "mp4v", "mpa", "mpe",
    /* 120 */ "mpeg", "mpg", "mpv2", "msi", "nsc", "nws", "o", "oga",
    /* 128 */ "ogg", "ogm", "ogv", "one", "otf", "p", "pas", "pdf",
    /* 136 */ "pem", "png", "pnz", "pps", "ppsx", "ppt", "pptx", "ps",
    /* 144 */ "psd", "py", "ra", "ram,", "rar", "raw", "rc", "rm",
    /* 152 */ "rmi", "rtf", "rv", "sh", "snd", "spx", "svg", "svgz",
    /* 160 */ "swf", "talk", "tar", "tcl", "tex", "tgz", "tiff", "ts",
    /* 168 */ "ttf", "txt", "url", "vbs", "vml", "vsd", "vsx", "wav",
    /* 176 */ "webm", "webp", "wma", "wmv", "woff", "woff2", "wri", "xls",
    /* 184 */ "xml", "z", "zip",
};

// Slot for slot with extension_list. Each value indexes content_type_names and stays below 117, so
// a byte is enough. For example, slot 93 is "json" and holds 6,
// HTTP_CONTENT_TYPE_APPLICATION_JSON; slot 92, "js", holds 5.
const std::uint8_t extension_types[extension_count] = {
    /*   0 */ 26, 26, 53, 12, 62, 54, 54, 43,
    /*   8 */ 70, 38, 114, 96, 88, 114, 114, 55,
    /*  16 */ 103, 71, 72, 104, 96, 8, 73, 1,
    /*  24 */ 27, 28, 96, 96, 14, 16, 17, 96,
    /*  32 */ 51, 29, 8, 37, 96, 8, 102, 102,
    /*  40 */ 96, 11, 51, 32, 89, 90, 8, 96,
    /*  48 */ 8, 51, 73, 41, 7, 22, 7, 8,
    /*  56 */ 102, 8, 87, 12, 2, 8, 98, 98,
    /*  64 */ 98, 8, 112, 74, 33, 34, 96, 75,
    /*  72 */ 76, 77, 78, 96, 25, 3, 91, 91,
    /*  80 */ 85, 35, 8, 36, 96, 96, 8, 4,
    /*  88 */ 8, 79, 79, 79, 5, 6, 92, 40,
    /*  96 */ 96, 96, 106, 109, 64, 57, 63, 105,
    /* 104 */ 102, 96, 94, 87, 87, 56, 56, 113,
    /* 112 */ 108, 116, 106, 58, 105, 105, 58, 106,
    /* 120 */ 106, 106, 106, 8, 114, 87, 8, 59,
    /* 128 */ 59, 107, 107, 9, 66, 95, 95, 10,
    /* 136 */ 44, 80, 80, 18, 19, 18, 20, 12,
    /* 144 */ 81, 99, 60, 60, 8, 8, 96, 23,
    /* 152 */ 56, 13, 110, 45, 55, 59, 82, 82,
    /* 160 */ 46, 100, 47, 48, 49, 31, 83, 109,
    /* 168 */ 67, 96, 101, 97, 102, 24, 24, 61,
    /* 176 */ 111, 84, 65, 115, 68, 69, 42, 15,
    /* 184 */ 102, 30, 52,
};
// clang-format on

int find_extension(const char* key) {
    // std::strcmp orders by the bytes as unsigned values, a string before
    // every longer one it begins: the order of extension_list.
    int low = 0;
    // Both bounds are inclusive, so high starts at the last index, 186.
    int high = extension_count - 1;
    // The loop ends when the range is empty, after at most eight probes for 187 entries.
    while (low <= high) {
        // With at most 187 entries, low + high cannot overflow an int. The first probe is slot 93,
        // "json".
        const int middle = (low + high) / 2;
        // strcmp compares the whole key, so a prefix or a longer key is never a match.
        const int order = std::strcmp(key, extension_list[middle]);
        if (order == 0) return middle;
        // A key that sorts before the probe can only lie below it, so the upper half is dropped.
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    // Only the not-found case reaches here; every found key returns its index above.
    return -1;
}

int detect_content_type(char* name) {
    // Both cases return octet-stream after the console report, and the name is left untouched.
    if (name == nullptr || *name == '\0') {
        con::report(con::msg::progress, "cannot detect content type: invalid file name\n");
        return content_type_octet_stream;
    }

    // Starts at the whole name, so a name without '.' is its own key, directories included.
    const char* key = name;
    // One pass both lowers the letters and moves key to just after each '.', so the last '.' wins.
    // The key lies inside name, so it is lowered as well.
    for (char* p = name; *p != '\0'; ++p) {
        // Only '.' moves the key; '/' and '\\' do not. "site.old/JSON" therefore gives the key
        // "old/json", which is not listed.
        if (*p == '.')
            key = p + 1;
        else if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p + 0x20);
    }

    // A name ending in '.' gives the empty key, which is not listed, so it gets octet-stream.
    const int position = find_extension(key);
    // A found position is looked up in extension_types; a miss gives octet-stream, index 8.
    return position < 0 ? content_type_octet_stream : extension_types[position];
}

} // namespace codegen
