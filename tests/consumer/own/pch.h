// A server project that consumes the generated code with declarations of its
// own instead of vorlen's kit: the record type, its compare function, the
// enumerations the records name and ARRAYSIZE. The generated source
// includes this as "pch.h".
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifndef ARRAYSIZE
#define ARRAYSIZE(a) (sizeof(a) / sizeof(*(a)))
#endif

enum http_content_type {
    HTTP_CONTENT_TYPE_ACCESS_BLOCKED,                    // 0: access/blocked
    HTTP_CONTENT_TYPE_APPLICATION_BOOK,                  // 1: application/book
    HTTP_CONTENT_TYPE_APPLICATION_EPUB_ZIP,              // 2: application/epub+zip
    HTTP_CONTENT_TYPE_APPLICATION_HTA,                   // 3: application/hta
    HTTP_CONTENT_TYPE_APPLICATION_JAVA_ARCHIVE,          // 4: application/java-archive
    HTTP_CONTENT_TYPE_APPLICATION_JAVASCRIPT,            // 5: application/javascript
    HTTP_CONTENT_TYPE_APPLICATION_JSON,                  // 6: application/json
    HTTP_CONTENT_TYPE_APPLICATION_MS_WORD,               // 7: application/msword
    HTTP_CONTENT_TYPE_APPLICATION_OCTET_STREAM,          // 8: application/octet-stream
    HTTP_CONTENT_TYPE_APPLICATION_ONENOTE,               // 9: application/onenote
    HTTP_CONTENT_TYPE_APPLICATION_PDF,                   // 10: application/pdf
    HTTP_CONTENT_TYPE_APPLICATION_PKIX_CRL,              // 11: application/pkix-crl
    HTTP_CONTENT_TYPE_APPLICATION_POSTSCRIPT,            // 12: application/postscript
    HTTP_CONTENT_TYPE_APPLICATION_RTF,                   // 13: application/rtf
    HTTP_CONTENT_TYPE_APPLICATION_VND_MS_CAB_COMPRESSED, // 14: application/vnd.ms-cab-compressed
    HTTP_CONTENT_TYPE_APPLICATION_VND_MS_EXCEL,          // 15: application/vnd.ms-excel
    HTTP_CONTENT_TYPE_APPLICATION_VND_MS_OFFICE_CALX,    // 16: application/vnd.ms-office.calx
    HTTP_CONTENT_TYPE_APPLICATION_VND_MS_PKI_SECCAT,     // 17: application/vnd.ms-pki.seccat
    HTTP_CONTENT_TYPE_APPLICATION_VND_MS_POWERPOINT,     // 18: application/vnd.ms-powerpoint
    HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_PRESENTATIONML_SLIDESHOW, // 19:
                                                                                              // application/vnd.openxmlformats-officedocument.presentationml.slideshow
    HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_PRESENTATIONML_PRESENTATION, // 20: application/vnd.openxmlformats-officedocument.presentationml.presentation
    HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_SPREADSHEETML_SHEET, // 21:
                                                                                         // application/vnd.openxmlformats-officedocument.spreadsheetml.sheet
    HTTP_CONTENT_TYPE_APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_WORDPROCESSINGML_DOCUMENT, // 22:
                                                                                               // application/vnd.openxmlformats-officedocument.wordprocessingml.document
    HTTP_CONTENT_TYPE_APPLICATION_VND_RN_REALMEDIA,  // 23: application/vnd.rn-realmedia
    HTTP_CONTENT_TYPE_APPLICATION_VND_VISIO,         // 24: application/vnd.visio
    HTTP_CONTENT_TYPE_APPLICATION_WINHLP,            // 25: application/winhlp
    HTTP_CONTENT_TYPE_APPLICATION_X_7Z_COMPRESSED,   // 26: application/x-7z-compressed
    HTTP_CONTENT_TYPE_APPLICATION_X_BZIP,            // 27: application/x-bzip
    HTTP_CONTENT_TYPE_APPLICATION_X_BZIP2,           // 28: application/x-bzip2
    HTTP_CONTENT_TYPE_APPLICATION_X_CHAT,            // 29: application/x-chat
    HTTP_CONTENT_TYPE_APPLICATION_X_COMPRESS,        // 30: application/x-compress
    HTTP_CONTENT_TYPE_APPLICATION_X_COMPRESSED,      // 31: application/x-compressed
    HTTP_CONTENT_TYPE_APPLICATION_X_CSH,             // 32: application/x-csh
    HTTP_CONTENT_TYPE_APPLICATION_X_GTAR,            // 33: application/x-gtar
    HTTP_CONTENT_TYPE_APPLICATION_X_GZIP,            // 34: application/x-gzip
    HTTP_CONTENT_TYPE_APPLICATION_X_IMA,             // 35: application/x-ima
    HTTP_CONTENT_TYPE_APPLICATION_X_INDESIGN,        // 36: application/x-indesign
    HTTP_CONTENT_TYPE_APPLICATION_X_JAVA_APPLET,     // 37: application/x-java-applet
    HTTP_CONTENT_TYPE_APPLICATION_X_MS_APPLICATION,  // 38: application/x-ms-application
    HTTP_CONTENT_TYPE_APPLICATION_X_MS_MANIFEST,     // 39: application/x-ms-manifest
    HTTP_CONTENT_TYPE_APPLICATION_X_MS_SHORTCUT,     // 40: application/x-ms-shortcut
    HTTP_CONTENT_TYPE_APPLICATION_X_MSDOWNLOAD,      // 41: application/x-msdownload
    HTTP_CONTENT_TYPE_APPLICATION_X_MSWRITE,         // 42: application/x-mswrite
    HTTP_CONTENT_TYPE_APPLICATION_X_NAVI_ANIMATION,  // 43: application/x-navi-animation
    HTTP_CONTENT_TYPE_APPLICATION_X_PEM_FILE,        // 44: application/x-pem-file
    HTTP_CONTENT_TYPE_APPLICATION_X_SH,              // 45: application/x-sh
    HTTP_CONTENT_TYPE_APPLICATION_X_SHOCKWAVE_FLASH, // 46: application/x-shockwave-flash
    HTTP_CONTENT_TYPE_APPLICATION_X_TAR,             // 47: application/x-tar
    HTTP_CONTENT_TYPE_APPLICATION_X_TCL,             // 48: application/x-tcl
    HTTP_CONTENT_TYPE_APPLICATION_X_TEX,             // 49: application/x-tex
    HTTP_CONTENT_TYPE_APPLICATION_X_TEXINFO,         // 50: application/x-texinfo
    HTTP_CONTENT_TYPE_APPLICATION_X_X509_CA_CERT,    // 51: application/x-x509-ca-cert
    HTTP_CONTENT_TYPE_APPLICATION_X_ZIP_COMPRESSED,  // 52: application/x-zip-compressed
    HTTP_CONTENT_TYPE_AUDIO_AAC,                     // 53: audio/aac
    HTTP_CONTENT_TYPE_AUDIO_AIFF,                    // 54: audio/aiff
    HTTP_CONTENT_TYPE_AUDIO_BASIC,                   // 55: audio/basic
    HTTP_CONTENT_TYPE_AUDIO_MID,                     // 56: audio/mid
    HTTP_CONTENT_TYPE_AUDIO_MP4,                     // 57: audio/mp4
    HTTP_CONTENT_TYPE_AUDIO_MPEG,                    // 58: audio/mpeg
    HTTP_CONTENT_TYPE_AUDIO_OGG,                     // 59: audio/ogg
    HTTP_CONTENT_TYPE_AUDIO_VND_RN_REALAUDIO,        // 60: audio/vnd.rn-realaudio
    HTTP_CONTENT_TYPE_AUDIO_WAV,                     // 61: audio/wav
    HTTP_CONTENT_TYPE_AUDIO_X_AIFF,                  // 62: audio/x-aiff
    HTTP_CONTENT_TYPE_AUDIO_X_M4R,                   // 63: audio/x-m4r
    HTTP_CONTENT_TYPE_AUDIO_X_MPEGURL,               // 64: audio/x-mpegurl
    HTTP_CONTENT_TYPE_AUDIO_X_MS_WMA,                // 65: audio/x-ms-wma
    HTTP_CONTENT_TYPE_FONT_OTF,                      // 66: font/otf
    HTTP_CONTENT_TYPE_FONT_TTF,                      // 67: font/ttf
    HTTP_CONTENT_TYPE_FONT_WOFF,                     // 68: font/woff
    HTTP_CONTENT_TYPE_FONT_WOFF2,                    // 69: font/woff2
    HTTP_CONTENT_TYPE_IMAGE_APNG,                    // 70: image/apng
    HTTP_CONTENT_TYPE_IMAGE_AVIF,                    // 71: image/avif
    HTTP_CONTENT_TYPE_IMAGE_AVIFS,                   // 72: image/avifs
    HTTP_CONTENT_TYPE_IMAGE_BMP,                     // 73: image/bmp
    HTTP_CONTENT_TYPE_IMAGE_GIF,                     // 74: image/gif
    HTTP_CONTENT_TYPE_IMAGE_HEIC,                    // 75: image/heic
    HTTP_CONTENT_TYPE_IMAGE_HEICS,                   // 76: image/heic-sequence
    HTTP_CONTENT_TYPE_IMAGE_HEIF,                    // 77: image/heif
    HTTP_CONTENT_TYPE_IMAGE_HEIFS,                   // 78: image/heif-sequence
    HTTP_CONTENT_TYPE_IMAGE_JPEG,                    // 79: image/jpeg
    HTTP_CONTENT_TYPE_IMAGE_PNG,                     // 80: image/png
    HTTP_CONTENT_TYPE_IMAGE_PSD,                     // 81: image/psd
    HTTP_CONTENT_TYPE_IMAGE_SVG_XML,                 // 82: image/svg+xml
    HTTP_CONTENT_TYPE_IMAGE_TIFF,                    // 83: image/tiff
    HTTP_CONTENT_TYPE_IMAGE_WEBP,                    // 84: image/webp
    HTTP_CONTENT_TYPE_IMAGE_X_ICON,                  // 85: image/x-icon
    HTTP_CONTENT_TYPE_MESSAGE_HTTP,                  // 86: message/http
    HTTP_CONTENT_TYPE_MESSAGE_RFC822,                // 87: message/rfc822
    HTTP_CONTENT_TYPE_TEXT_ASP,                      // 88: text/asp
    HTTP_CONTENT_TYPE_TEXT_CSS,                      // 89: text/css
    HTTP_CONTENT_TYPE_TEXT_CSV,                      // 90: text/csv
    HTTP_CONTENT_TYPE_TEXT_HTML,                     // 91: text/html
    HTTP_CONTENT_TYPE_TEXT_JSCRIPT,                  // 92: text/jscript
    HTTP_CONTENT_TYPE_TEXT_JSON,                     // 93: text/json
    HTTP_CONTENT_TYPE_TEXT_MARKDOWN,                 // 94: text/markdown
    HTTP_CONTENT_TYPE_TEXT_PASCAL,                   // 95: text/pascal
    HTTP_CONTENT_TYPE_TEXT_PLAIN,                    // 96: text/plain
    HTTP_CONTENT_TYPE_TEXT_VBSCRIPT,                 // 97: text/vbscript
    HTTP_CONTENT_TYPE_TEXT_X_FORTRAN,                // 98: text/x-fortran
    HTTP_CONTENT_TYPE_TEXT_X_SCRIPT_PYTHON,          // 99: text/x-script.phyton
    HTTP_CONTENT_TYPE_TEXT_X_SPEECH,                 // 100: text/x-speech
    HTTP_CONTENT_TYPE_TEXT_X_URL,                    // 101: text/x-url
    HTTP_CONTENT_TYPE_TEXT_XML,                      // 102: text/xml
    HTTP_CONTENT_TYPE_VIDEO_AVI,                     // 103: video/avi
    HTTP_CONTENT_TYPE_VIDEO_AVS_VIDEO,               // 104: video/avs-video
    HTTP_CONTENT_TYPE_VIDEO_MP4,                     // 105: video/mp4
    HTTP_CONTENT_TYPE_VIDEO_MPEG,                    // 106: video/mpeg
    HTTP_CONTENT_TYPE_VIDEO_OGG,                     // 107: video/ogg
    HTTP_CONTENT_TYPE_VIDEO_QUICKTIME,               // 108: video/quicktime
    HTTP_CONTENT_TYPE_VIDEO_VND_DLNA_MPEG_TTS,       // 109: video/vnd.dlna.mpeg-tts
    HTTP_CONTENT_TYPE_VIDEO_VND_RN_REALVIDEO,        // 110: video/vnd.rn-realvideo
    HTTP_CONTENT_TYPE_VIDEO_WEBM,                    // 111: video/webm
    HTTP_CONTENT_TYPE_VIDEO_X_FLV,                   // 112: video/x-flv
    HTTP_CONTENT_TYPE_VIDEO_X_MATROSKA,              // 113: video/x-matroska
    HTTP_CONTENT_TYPE_VIDEO_X_MS_ASF,                // 114: video/x-ms-asf
    HTTP_CONTENT_TYPE_VIDEO_X_MS_WMV,                // 115: video/x-ms-wmv
    HTTP_CONTENT_TYPE_VIDEO_X_SGI_MOVIE,             // 116: video/x-sgi-movie
};

enum txt_encoding {
    TXT_ENCODING_ANSI,
    TXT_ENCODING_UTF8,
    TXT_ENCODING_UTF16LE,
    TXT_ENCODING_UTF16BE,
};

// One embedded file.
struct ko_resource {
    const wchar_t* name;     // the file name
    const char* path_root_a; // "/" and the path
    const char* path_a;      // the path
    const char* path_top_a;  // the path below the top-level directory
    const char* file_a;      // the file name within the path
    http_content_type content_type;
    txt_encoding encoding;
    uint32_t size;          // bytes of data
    uint32_t text_size;     // bytes after the byte order mark
    uint32_t text_units;    // UTF-16 units of that text
    const char* data;       // the bytes
    const char* text;       // the bytes after the byte order mark
    const char* date;       // last-modified, HTTP date text
    const char* date_lower; // the same in lower case
};

// Orders index entries by path, for lookups by binary search.
inline int ko_res_compare(const void* a, const void* b) {
    const ko_resource* x = *static_cast<const ko_resource* const*>(a);
    const ko_resource* y = *static_cast<const ko_resource* const*>(b);
    return strcmp(x->path_a, y->path_a);
}

// The server's precompiled header also declares the embedded resources, so
// that the generated records and indexes are visible to the whole program.
#include GENERATED_HEADER
