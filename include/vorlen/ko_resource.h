// The consumer kit of vorlen: everything the code vorlen generates needs
// from the project that compiles it, and a lookup over its indexes. For
// C++17 and later; it needs nothing but the C library headers it includes.
//
// The generated source includes "pch.h" first. A project's pch.h includes
// this header and then the generated one, which declares every record
// extern (const objects at namespace scope would otherwise have internal
// linkage, and the indexes could not reach them from another translation
// unit):
//
//     #pragma once
//     #include <vorlen/ko_resource.h>
//     #include "site.h"
//
// Then, once at start-up, ko_res::sort_all() sorts every index by path, and
// ko_res_find() or ko_res_find_top() looks paths up. A server that embeds
// precompressed siblings beside its files (app.js.br, app.js.gz) lets
// ko_res_negotiate_top() pick the one a request's Accept-Encoding asks for.
//
// Longer than 300 lines: it is the one header a project includes, so the
// table of content types and the negotiation stand in it beside the record.
#pragma once

#include <stddef.h> // size_t, which the indexes' lengths are
#include <stdint.h> // uint64_t, the element of the data arrays
#include <stdlib.h> // qsort, which ko_res::sort_all() calls
#include <string.h> // strcmp, strchr

// The number of elements of an array: the generated indexes take their
// lengths from it. A project's own definition (Windows has one) is kept.
#ifndef ARRAYSIZE
#define ARRAYSIZE(a) (sizeof(a) / sizeof(*(a)))
#endif

// Every content type a record can name, in the order of its value, with the
// media type it is served as. A file whose extension the tool does not know
// gets APPLICATION_OCTET_STREAM. ACCESS_BLOCKED is never chosen by the tool;
// a server may use it to refuse a resource. Defined for this header only.
#define VORLEN_KIT_CONTENT_TYPES(X)                                                                \
    X(ACCESS_BLOCKED, "access/blocked")                                       /* 0 */              \
    X(APPLICATION_BOOK, "application/book")                                   /* 1 */              \
    X(APPLICATION_EPUB_ZIP, "application/epub+zip")                           /* 2 */              \
    X(APPLICATION_HTA, "application/hta")                                     /* 3 */              \
    X(APPLICATION_JAVA_ARCHIVE, "application/java-archive")                   /* 4 */              \
    X(APPLICATION_JAVASCRIPT, "application/javascript")                       /* 5 */              \
    X(APPLICATION_JSON, "application/json")                                   /* 6 */              \
    X(APPLICATION_MS_WORD, "application/msword")                              /* 7 */              \
    X(APPLICATION_OCTET_STREAM, "application/octet-stream")                   /* 8 */              \
    X(APPLICATION_ONENOTE, "application/onenote")                             /* 9 */              \
    X(APPLICATION_PDF, "application/pdf")                                     /* 10 */             \
    X(APPLICATION_PKIX_CRL, "application/pkix-crl")                           /* 11 */             \
    X(APPLICATION_POSTSCRIPT, "application/postscript")                       /* 12 */             \
    X(APPLICATION_RTF, "application/rtf")                                     /* 13 */             \
    X(APPLICATION_VND_MS_CAB_COMPRESSED, "application/vnd.ms-cab-compressed") /* 14 */             \
    X(APPLICATION_VND_MS_EXCEL, "application/vnd.ms-excel")                   /* 15 */             \
    X(APPLICATION_VND_MS_OFFICE_CALX, "application/vnd.ms-office.calx")       /* 16 */             \
    X(APPLICATION_VND_MS_PKI_SECCAT, "application/vnd.ms-pki.seccat")         /* 17 */             \
    X(APPLICATION_VND_MS_POWERPOINT, "application/vnd.ms-powerpoint")         /* 18 */             \
    X(APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_PRESENTATIONML_SLIDESHOW,                      \
      "application/vnd.openxmlformats-officedocument.presentationml.slideshow") /* 19 */           \
    X(APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_PRESENTATIONML_PRESENTATION,                   \
      "application/vnd.openxmlformats-officedocument.presentationml.presentation") /* 20 */        \
    X(APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_SPREADSHEETML_SHEET,                           \
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet") /* 21 */                \
    X(APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_WORDPROCESSINGML_DOCUMENT,                     \
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document") /* 22 */          \
    X(APPLICATION_VND_RN_REALMEDIA, "application/vnd.rn-realmedia")              /* 23 */          \
    X(APPLICATION_VND_VISIO, "application/vnd.visio")                            /* 24 */          \
    X(APPLICATION_WINHLP, "application/winhlp")                                  /* 25 */          \
    X(APPLICATION_X_7Z_COMPRESSED, "application/x-7z-compressed")                /* 26 */          \
    X(APPLICATION_X_BZIP, "application/x-bzip")                                  /* 27 */          \
    X(APPLICATION_X_BZIP2, "application/x-bzip2")                                /* 28 */          \
    X(APPLICATION_X_CHAT, "application/x-chat")                                  /* 29 */          \
    X(APPLICATION_X_COMPRESS, "application/x-compress")                          /* 30 */          \
    X(APPLICATION_X_COMPRESSED, "application/x-compressed")                      /* 31 */          \
    X(APPLICATION_X_CSH, "application/x-csh")                                    /* 32 */          \
    X(APPLICATION_X_GTAR, "application/x-gtar")                                  /* 33 */          \
    X(APPLICATION_X_GZIP, "application/x-gzip")                                  /* 34 */          \
    X(APPLICATION_X_IMA, "application/x-ima")                                    /* 35 */          \
    X(APPLICATION_X_INDESIGN, "application/x-indesign")                          /* 36 */          \
    X(APPLICATION_X_JAVA_APPLET, "application/x-java-applet")                    /* 37 */          \
    X(APPLICATION_X_MS_APPLICATION, "application/x-ms-application")              /* 38 */          \
    X(APPLICATION_X_MS_MANIFEST, "application/x-ms-manifest")                    /* 39 */          \
    X(APPLICATION_X_MS_SHORTCUT, "application/x-ms-shortcut")                    /* 40 */          \
    X(APPLICATION_X_MSDOWNLOAD, "application/x-msdownload")                      /* 41 */          \
    X(APPLICATION_X_MSWRITE, "application/x-mswrite")                            /* 42 */          \
    X(APPLICATION_X_NAVI_ANIMATION, "application/x-navi-animation")              /* 43 */          \
    X(APPLICATION_X_PEM_FILE, "application/x-pem-file")                          /* 44 */          \
    X(APPLICATION_X_SH, "application/x-sh")                                      /* 45 */          \
    X(APPLICATION_X_SHOCKWAVE_FLASH, "application/x-shockwave-flash")            /* 46 */          \
    X(APPLICATION_X_TAR, "application/x-tar")                                    /* 47 */          \
    X(APPLICATION_X_TCL, "application/x-tcl")                                    /* 48 */          \
    X(APPLICATION_X_TEX, "application/x-tex")                                    /* 49 */          \
    X(APPLICATION_X_TEXINFO, "application/x-texinfo")                            /* 50 */          \
    X(APPLICATION_X_X509_CA_CERT, "application/x-x509-ca-cert")                  /* 51 */          \
    X(APPLICATION_X_ZIP_COMPRESSED, "application/x-zip-compressed")              /* 52 */          \
    X(AUDIO_AAC, "audio/aac")                                                    /* 53 */          \
    X(AUDIO_AIFF, "audio/aiff")                                                  /* 54 */          \
    X(AUDIO_BASIC, "audio/basic")                                                /* 55 */          \
    X(AUDIO_MID, "audio/mid")                                                    /* 56 */          \
    X(AUDIO_MP4, "audio/mp4")                                                    /* 57 */          \
    X(AUDIO_MPEG, "audio/mpeg")                                                  /* 58 */          \
    X(AUDIO_OGG, "audio/ogg")                                                    /* 59 */          \
    X(AUDIO_VND_RN_REALAUDIO, "audio/vnd.rn-realaudio")                          /* 60 */          \
    X(AUDIO_WAV, "audio/wav")                                                    /* 61 */          \
    X(AUDIO_X_AIFF, "audio/x-aiff")                                              /* 62 */          \
    X(AUDIO_X_M4R, "audio/x-m4r")                                                /* 63 */          \
    X(AUDIO_X_MPEGURL, "audio/x-mpegurl")                                        /* 64 */          \
    X(AUDIO_X_MS_WMA, "audio/x-ms-wma")                                          /* 65 */          \
    X(FONT_OTF, "font/otf")                                                      /* 66 */          \
    X(FONT_TTF, "font/ttf")                                                      /* 67 */          \
    X(FONT_WOFF, "font/woff")                                                    /* 68 */          \
    X(FONT_WOFF2, "font/woff2")                                                  /* 69 */          \
    X(IMAGE_APNG, "image/apng")                                                  /* 70 */          \
    X(IMAGE_AVIF, "image/avif")                                                  /* 71 */          \
    X(IMAGE_AVIFS, "image/avifs")                                                /* 72 */          \
    X(IMAGE_BMP, "image/bmp")                                                    /* 73 */          \
    X(IMAGE_GIF, "image/gif")                                                    /* 74 */          \
    X(IMAGE_HEIC, "image/heic")                                                  /* 75 */          \
    X(IMAGE_HEICS, "image/heic-sequence")                                        /* 76 */          \
    X(IMAGE_HEIF, "image/heif")                                                  /* 77 */          \
    X(IMAGE_HEIFS, "image/heif-sequence")                                        /* 78 */          \
    X(IMAGE_JPEG, "image/jpeg")                                                  /* 79 */          \
    X(IMAGE_PNG, "image/png")                                                    /* 80 */          \
    X(IMAGE_PSD, "image/psd")                                                    /* 81 */          \
    X(IMAGE_SVG_XML, "image/svg+xml")                                            /* 82 */          \
    X(IMAGE_TIFF, "image/tiff")                                                  /* 83 */          \
    X(IMAGE_WEBP, "image/webp")                                                  /* 84 */          \
    X(IMAGE_X_ICON, "image/x-icon")                                              /* 85 */          \
    X(MESSAGE_HTTP, "message/http")                                              /* 86 */          \
    X(MESSAGE_RFC822, "message/rfc822")                                          /* 87 */          \
    X(TEXT_ASP, "text/asp")                                                      /* 88 */          \
    X(TEXT_CSS, "text/css")                                                      /* 89 */          \
    X(TEXT_CSV, "text/csv")                                                      /* 90 */          \
    X(TEXT_HTML, "text/html")                                                    /* 91 */          \
    X(TEXT_JSCRIPT, "text/jscript")                                              /* 92 */          \
    X(TEXT_JSON, "text/json")                                                    /* 93 */          \
    X(TEXT_MARKDOWN, "text/markdown")                                            /* 94 */          \
    X(TEXT_PASCAL, "text/pascal")                                                /* 95 */          \
    X(TEXT_PLAIN, "text/plain")                                                  /* 96 */          \
    X(TEXT_VBSCRIPT, "text/vbscript")                                            /* 97 */          \
    X(TEXT_X_FORTRAN, "text/x-fortran")                                          /* 98 */          \
    X(TEXT_X_SCRIPT_PYTHON, "text/x-script.phyton")                              /* 99 */          \
    X(TEXT_X_SPEECH, "text/x-speech")                                            /* 100 */         \
    X(TEXT_X_URL, "text/x-url")                                                  /* 101 */         \
    X(TEXT_XML, "text/xml")                                                      /* 102 */         \
    X(VIDEO_AVI, "video/avi")                                                    /* 103 */         \
    X(VIDEO_AVS_VIDEO, "video/avs-video")                                        /* 104 */         \
    X(VIDEO_MP4, "video/mp4")                                                    /* 105 */         \
    X(VIDEO_MPEG, "video/mpeg")                                                  /* 106 */         \
    X(VIDEO_OGG, "video/ogg")                                                    /* 107 */         \
    X(VIDEO_QUICKTIME, "video/quicktime")                                        /* 108 */         \
    X(VIDEO_VND_DLNA_MPEG_TTS, "video/vnd.dlna.mpeg-tts")                        /* 109 */         \
    X(VIDEO_VND_RN_REALVIDEO, "video/vnd.rn-realvideo")                          /* 110 */         \
    X(VIDEO_WEBM, "video/webm")                                                  /* 111 */         \
    X(VIDEO_X_FLV, "video/x-flv")                                                /* 112 */         \
    X(VIDEO_X_MATROSKA, "video/x-matroska")                                      /* 113 */         \
    X(VIDEO_X_MS_ASF, "video/x-ms-asf")                                          /* 114 */         \
    X(VIDEO_X_MS_WMV, "video/x-ms-wmv")                                          /* 115 */         \
    X(VIDEO_X_SGI_MOVIE, "video/x-sgi-movie")                                    /* 116 */

enum http_content_type {
#define VORLEN_KIT_ENUMERATOR(name, media_type) HTTP_CONTENT_TYPE_##name,
    VORLEN_KIT_CONTENT_TYPES(VORLEN_KIT_ENUMERATOR)
#undef VORLEN_KIT_ENUMERATOR
        HTTP_CONTENT_TYPE_COUNT
};

// The media type of each content type, indexed by its value.
inline constexpr const char* http_content_type_media[HTTP_CONTENT_TYPE_COUNT] = {
#define VORLEN_KIT_MEDIA_TYPE(name, media_type) media_type,
    VORLEN_KIT_CONTENT_TYPES(VORLEN_KIT_MEDIA_TYPE)
#undef VORLEN_KIT_MEDIA_TYPE
};

#undef VORLEN_KIT_CONTENT_TYPES

// The text encoding, from the byte order mark at the start of the file.
enum txt_encoding {
    TXT_ENCODING_ANSI,    // no byte order mark
    TXT_ENCODING_UTF8,    // EF BB BF
    TXT_ENCODING_UTF16LE, // FF FE
    TXT_ENCODING_UTF16BE, // FE FF
    TXT_ENCODING_COUNT
};

// The charset label of each encoding, indexed by its value; none for ANSI.
inline constexpr const char* txt_encoding_charset[TXT_ENCODING_COUNT] = {nullptr, "utf-8", "utf-16",
                                                                         "utf-16be"};

// One embedded file. The generated records initialise the members in this
// order; all of them are constant, set before any code of the program runs.
struct ko_resource {
    const wchar_t* name;            // the file name
    const char* path_root_a;        // "/" and the path, Latin-1
    const char* path_a;             // the path as recorded (site/css/site.css)
    const char* path_top_a;         // the path below the top-level directory (css/site.css)
    const char* file_a;             // the file name within the path (site.css)
    http_content_type content_type; // from the extension
    txt_encoding encoding;          // from the byte order mark
    uint32_t size;                  // bytes of data
    uint32_t text_size;             // bytes after the byte order mark
    uint32_t text_units;            // text_size / 2: UTF-16 units of that text
    const char* data;               // the bytes (aligned to 8)
    const char* text;               // the bytes after the byte order mark
    const char* date;               // last modified, IMF-fixdate ("Wed, 01 Jun 2022 08:49:37 GMT")
    const char* date_lower;         // the same in lower case
};

// Orders the entries of an index by path_a, byte by byte (as unsigned
// bytes); ko_res::sort_all() sorts every index with it. It receives two
// pointers to record pointers, as qsort passes them.
inline int ko_res_compare(const void* a, const void* b) {
    const ko_resource* x = *static_cast<const ko_resource* const*>(a);
    const ko_resource* y = *static_cast<const ko_resource* const*>(b);
    return strcmp(x->path_a, y->path_a);
}

namespace ko_res {
// Defined by the generated source: sorts the root index ko_res::all and the
// index of every top-level directory with ko_res_compare. Call it once,
// before the first lookup.
void sort_all();
} // namespace ko_res

// Compares `key` with the text `head` followed by `tail`, byte by byte as
// unsigned bytes, as strcmp does: below 0, 0 or above 0. Siblings
// ("app.js.br") are looked up this way, without building their paths.
inline int ko_res_compare_joined(const char* key, const char* head, const char* tail) {
    const char* part = head;
    for (int i = 0; i < 2; ++i, part = tail) {
        for (; *part; ++key, ++part) {
            if (*key != *part)
                return static_cast<unsigned char>(*key) < static_cast<unsigned char>(*part) ? -1
                                                                                            : 1;
        }
    }
    return *key ? 1 : 0;
}

// The first entry of a sorted index whose member `key` (path_a, or
// path_top_a in the index of one top-level directory, where it sorts alike)
// is not below the text `head` followed by `tail`; all + length when there
// is none.
inline const ko_resource* const* ko_res_lower_bound_joined(const ko_resource* const* all,
                                                           size_t length, const char* head,
                                                           const char* tail,
                                                           const char* ko_resource::*key) {
    while (length > 0) {
        size_t half = length / 2;
        if (ko_res_compare_joined(all[half]->*key, head, tail) < 0) {
            all += half + 1;
            length -= half + 1;
        } else {
            length = half;
        }
    }
    return all;
}

// The first entry of a sorted index whose member `key` is not below `path`,
// byte by byte; all + length when there is none.
inline const ko_resource* const* ko_res_lower_bound(const ko_resource* const* all, size_t length,
                                                    const char* path,
                                                    const char* ko_resource::*key) {
    return ko_res_lower_bound_joined(all, length, path, "", key);
}

// The record whose member `key` is the text `head` followed by `tail`, in a
// sorted index; null when there is none or `head` is null.
inline const ko_resource* ko_res_find_joined(const ko_resource* const* all, size_t length,
                                             const char* head, const char* tail,
                                             const char* ko_resource::*key) {
    if (!head) return nullptr;
    const ko_resource* const* at = ko_res_lower_bound_joined(all, length, head, tail, key);
    return at != all + length && ko_res_compare_joined((*at)->*key, head, tail) == 0 ? *at
                                                                                     : nullptr;
}

// The record whose path_a is `path` ("site/css/site.css") in an index
// sorted by ko_res::sort_all(), or null.
inline const ko_resource* ko_res_find(const ko_resource* const* all, size_t length,
                                      const char* path) {
    return ko_res_find_joined(all, length, path, "", &ko_resource::path_a);
}

// The record whose path_top_a is `path` ("css/site.css") in the index of
// one top-level directory (ko_res::site::all), sorted by ko_res::sort_all():
// what a server maps a URL to. Null when there is none.
inline const ko_resource* ko_res_find_top(const ko_resource* const* all, size_t length,
                                          const char* path) {
    return ko_res_find_joined(all, length, path, "", &ko_resource::path_top_a);
}

// Content-encoding negotiation over precompressed siblings. A file of the
// index may have siblings: the resource of the same path plus ".br"
// (brotli) or ".gz" (gzip), holding the file's bytes in that coding. A
// request's Accept-Encoding value (RFC 9110, section 12.5.3) picks what to
// send: the coding of highest weight among those the path has siblings for
// and the request accepts; on equal weights br before gzip before the
// file itself. Nothing here allocates.

// The weights an Accept-Encoding value gives the codings the siblings
// have, in thousandths (q=0.5 is 500); -1 for a coding the value does not
// name. "x-gzip" counts as gzip. A coding named more than once keeps its
// lowest weight, so a refusal is never overridden.
struct ko_res_accept_weights {
    int br;
    int gzip;
    int identity;
    int any; // "*": every coding the value does not name
};

// Whether `c` may appear in a token (RFC 9110 tchar).
inline bool ko_res_is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Whether the `length` bytes at `token` spell `lower` in any letter case.
inline bool ko_res_token_is(const char* token, size_t length, const char* lower) {
    for (size_t i = 0; i < length; ++i, ++lower) {
        char c = token[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (*lower == 0 || c != *lower) return false;
    }
    return *lower == 0;
}

// The first byte at or after `p` that is not a space or a tab.
inline const char* ko_res_skip_whitespace(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Reads a qvalue ("0", "0.5", "1.000") at `p` into thousandths; the end of
// it, or null when it is not one: above 1, more than three decimals, or no
// digit.
inline const char* ko_res_read_qvalue(const char* p, int& weight) {
    if (*p != '0' && *p != '1') return nullptr;
    bool one = *p++ == '1';
    weight = one ? 1000 : 0;
    if (*p == '.') {
        ++p;
        for (int scale = 100; scale > 0 && *p >= '0' && *p <= '9'; scale /= 10, ++p) {
            if (one && *p != '0') return nullptr;
            weight += (*p - '0') * scale;
        }
    }
    return *p >= '0' && *p <= '9' ? nullptr : p;
}

// Reads one parameter value at `p`, a token or a quoted string; its end,
// or null when there is none.
inline const char* ko_res_skip_parameter_value(const char* p) {
    if (*p == '"') {
        for (++p; *p != '"'; ++p) {
            if (*p == 0) return nullptr;
            if (*p == '\\' && p[1] != 0) ++p;
        }
        return p + 1;
    }
    const char* begin = p;
    while (ko_res_is_token_char(*p))
        ++p;
    return p == begin ? nullptr : p;
}

// Reads the parameters after a coding at `p` (each "; name=value"), taking
// the weight from "q"; the end of them, or null when one is malformed or
// "q" comes twice. Parameters other than "q" are passed over.
inline const char* ko_res_read_parameters(const char* p, int& weight) {
    bool weighted = false;
    while (*p == ';') {
        const char* name = p = ko_res_skip_whitespace(p + 1);
        while (ko_res_is_token_char(*p))
            ++p;
        size_t name_length = static_cast<size_t>(p - name);
        if (name_length == 0 || *p != '=') return nullptr;
        ++p;
        if (ko_res_token_is(name, name_length, "q")) {
            if (weighted) return nullptr;
            weighted = true;
            p = ko_res_read_qvalue(p, weight);
        } else {
            p = ko_res_skip_parameter_value(p);
        }
        if (!p) return nullptr;
        p = ko_res_skip_whitespace(p);
    }
    return p;
}

// The weights of an Accept-Encoding value (the field lines of a request
// joined with commas). An element that does not follow the grammar (a
// weight that is no qvalue, a parameter without a value, stray
// characters) is passed over as if it were not there: a coding is only
// ever sent when the value plainly accepts it. Null gives what an empty
// value gives: no coding named.
inline ko_res_accept_weights ko_res_accept_encoding_weights(const char* value) {
    ko_res_accept_weights w = {-1, -1, -1, -1};
    const char* p = value ? value : "";
    while (*p) {
        p = ko_res_skip_whitespace(p);
        const char* coding = p;
        while (ko_res_is_token_char(*p))
            ++p;
        size_t coding_length = static_cast<size_t>(p - coding);
        int weight = 1000;
        const char* end = ko_res_read_parameters(ko_res_skip_whitespace(p), weight);
        if (end && (*end == ',' || *end == 0) && coding_length > 0) {
            int* slot = nullptr;
            if (ko_res_token_is(coding, coding_length, "br"))
                slot = &w.br;
            else if (ko_res_token_is(coding, coding_length, "gzip") ||
                     ko_res_token_is(coding, coding_length, "x-gzip"))
                slot = &w.gzip;
            else if (ko_res_token_is(coding, coding_length, "identity"))
                slot = &w.identity;
            else if (ko_res_token_is(coding, coding_length, "*"))
                slot = &w.any;
            if (slot && (*slot < 0 || weight < *slot)) *slot = weight;
            p = end;
        }
        // On to the next element: past the comma, or past whatever the
        // element held that could not be read.
        while (*p && *p != ',')
            ++p;
        if (*p == ',') ++p;
    }
    return w;
}

// What to answer a request with.
struct ko_res_choice {
    // The record whose bytes make the answer: the file or one of its
    // siblings. Null when the path names no record.
    const ko_resource* send;
    // The record the path names: the answer carries its media type and
    // date whatever is sent.
    const ko_resource* original;
    // "br" or "gzip" when a sibling is sent, null when the file itself is:
    // the value of the answer's Content-Encoding.
    const char* content_encoding;
    // The path has a sibling, so what is sent depends on Accept-Encoding:
    // every answer for it, 304 included, says "Vary: Accept-Encoding".
    bool vary;
};

// Picks what to send for the record whose member `key` is `path` in a
// sorted index, given the request's Accept-Encoding value (null when the
// request has none). A coding is acceptable when the value gives it a
// weight above 0, by name or through "*"; the file itself is acceptable
// unless "identity;q=0", or "*;q=0" without identity named, refuses it, and
// when the value does not name it, it comes after every acceptable coding.
// When the request refuses everything the path has, the file itself is
// chosen: RFC 9110 lets a server disregard the field rather than fail. A
// request for a sibling's own path ("app.js.gz") is answered with that
// record, without a Content-Encoding.
inline ko_res_choice ko_res_negotiate_by(const ko_resource* const* all, size_t length,
                                         const char* path, const char* accept_encoding,
                                         const char* ko_resource::*key) {
    ko_res_choice choice = {nullptr, nullptr, nullptr, false};
    const ko_resource* original = ko_res_find_joined(all, length, path, "", key);
    if (!original) return choice;
    choice.send = choice.original = original;
    const ko_resource* br = ko_res_find_joined(all, length, path, ".br", key);
    const ko_resource* gzip = ko_res_find_joined(all, length, path, ".gz", key);
    choice.vary = br || gzip;
    if (!choice.vary) return choice;

    ko_res_accept_weights w = ko_res_accept_encoding_weights(accept_encoding);
    int br_weight = w.br >= 0 ? w.br : w.any;
    int gzip_weight = w.gzip >= 0 ? w.gzip : w.any;
    // The file itself ranks 0 when the value leaves it unnamed: below every
    // acceptable coding, yet acceptable.
    int identity_weight = w.identity >= 0 ? w.identity : w.any >= 0 ? w.any : 0;
    bool identity_refused = w.identity == 0 || (w.identity < 0 && w.any == 0);
    int best = identity_refused ? -1 : identity_weight;
    if (gzip && gzip_weight > 0 && gzip_weight >= best) {
        best = gzip_weight;
        choice.send = gzip;
        choice.content_encoding = "gzip";
    }
    if (br && br_weight > 0 && br_weight >= best) {
        choice.send = br;
        choice.content_encoding = "br";
    }
    return choice;
}

// ko_res_negotiate_by over path_a ("site/js/app.js").
inline ko_res_choice ko_res_negotiate(const ko_resource* const* all, size_t length,
                                      const char* path, const char* accept_encoding) {
    return ko_res_negotiate_by(all, length, path, accept_encoding, &ko_resource::path_a);
}

// ko_res_negotiate_by over path_top_a ("js/app.js") in the index of one
// top-level directory: what a server maps a URL to.
inline ko_res_choice ko_res_negotiate_top(const ko_resource* const* all, size_t length,
                                          const char* path, const char* accept_encoding) {
    return ko_res_negotiate_by(all, length, path, accept_encoding, &ko_resource::path_top_a);
}

// The media type a record is served as ("text/css"); application/octet-stream
// for a value outside the enumeration.
inline const char* ko_res_media_type(const ko_resource& r) {
    unsigned type = static_cast<unsigned>(r.content_type);
    return type < HTTP_CONTENT_TYPE_COUNT ? http_content_type_media[type]
                                          : "application/octet-stream";
}

// The charset of a record's text ("utf-8"), from its byte order mark; null
// when it has none.
inline const char* ko_res_charset(const ko_resource& r) {
    unsigned encoding = static_cast<unsigned>(r.encoding);
    return encoding < TXT_ENCODING_COUNT ? txt_encoding_charset[encoding] : nullptr;
}
