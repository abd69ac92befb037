#include "codegen/sibling_choice.h"

#include "codegen/content_type.h"

namespace codegen {

namespace {

// Content type indexes (content_type.h) of formats that hold compressed
// data: ZIP-based documents and archives, other archives, lossy or
// compressed audio, video, WOFF fonts and compressed images. MPEG transport
// streams (.ts) are left out: the extension is TypeScript's too, and a real
// video stream fails the keep test at the cost of one try.
constexpr std::uint8_t compressed_types[] = {
    2,   // application/epub+zip
    4,   // application/java-archive
    14,  // application/vnd.ms-cab-compressed
    19,  // ...presentationml.slideshow
    20,  // ...presentationml.presentation
    21,  // ...spreadsheetml.sheet
    22,  // ...wordprocessingml.document
    23,  // application/vnd.rn-realmedia
    26,  // application/x-7z-compressed
    27,  // application/x-bzip
    28,  // application/x-bzip2
    30,  // application/x-compress
    31,  // application/x-compressed (.tgz)
    34,  // application/x-gzip
    46,  // application/x-shockwave-flash
    52,  // application/x-zip-compressed
    53,  // audio/aac
    57,  // audio/mp4
    58,  // audio/mpeg
    59,  // audio/ogg
    60,  // audio/vnd.rn-realaudio
    63,  // audio/x-m4r
    65,  // audio/x-ms-wma
    68,  // font/woff
    69,  // font/woff2
    70,  // image/apng
    71,  // image/avif
    72,  // image/avifs
    74,  // image/gif
    75,  // image/heic
    76,  // image/heic-sequence
    77,  // image/heif
    78,  // image/heif-sequence
    79,  // image/jpeg
    80,  // image/png
    84,  // image/webp
    103, // video/avi
    104, // video/avs-video
    105, // video/mp4
    106, // video/mpeg
    107, // video/ogg
    108, // video/quicktime
    110, // video/vnd.rn-realvideo
    111, // video/webm
    112, // video/x-flv
    113, // video/x-matroska
    114, // video/x-ms-asf
    115, // video/x-ms-wmv
    116, // video/x-sgi-movie
};

static_assert(compressed_types[sizeof compressed_types - 1] < content_type_count);

} // namespace

bool is_already_compressed(int content_type) {
    for (std::uint8_t t : compressed_types)
        if (t == content_type) return true;
    return false;
}

bool sibling_worth_keeping(std::uint64_t original, std::uint64_t compressed) {
    if (compressed >= original) return false;
    std::uint64_t saved = original - compressed;
    // saved * 10 >= original, without the product's overflow.
    std::uint64_t tenth = original / 10 + (original % 10 != 0 ? 1 : 0);
    return saved >= min_saved_bytes && saved >= tenth;
}

} // namespace codegen
