// Which files are not tried (through every content type by name) and which
// siblings are kept (at the edges of both thresholds).
#include "codegen/sibling_choice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "codegen/content_type.h"

namespace {

TEST(sibling_choice, formats_that_compress_their_own_data_are_not_tried) {
    const std::set<std::string> compressed = {
        "APPLICATION_EPUB_ZIP",
        "APPLICATION_JAVA_ARCHIVE",
        "APPLICATION_VND_MS_CAB_COMPRESSED",
        "APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_PRESENTATIONML_SLIDESHOW",
        "APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_PRESENTATIONML_PRESENTATION",
        "APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_SPREADSHEETML_SHEET",
        "APPLICATION_VND_OPENXMLFORMATS_OFFICEDOCUMENT_WORDPROCESSINGML_DOCUMENT",
        "APPLICATION_VND_RN_REALMEDIA",
        "APPLICATION_X_7Z_COMPRESSED",
        "APPLICATION_X_BZIP",
        "APPLICATION_X_BZIP2",
        "APPLICATION_X_COMPRESS",
        "APPLICATION_X_COMPRESSED",
        "APPLICATION_X_GZIP",
        "APPLICATION_X_SHOCKWAVE_FLASH",
        "APPLICATION_X_ZIP_COMPRESSED",
        "AUDIO_AAC",
        "AUDIO_MP4",
        "AUDIO_MPEG",
        "AUDIO_OGG",
        "AUDIO_VND_RN_REALAUDIO",
        "AUDIO_X_M4R",
        "AUDIO_X_MS_WMA",
        "FONT_WOFF",
        "FONT_WOFF2",
        "IMAGE_APNG",
        "IMAGE_AVIF",
        "IMAGE_AVIFS",
        "IMAGE_GIF",
        "IMAGE_HEIC",
        "IMAGE_HEICS",
        "IMAGE_HEIF",
        "IMAGE_HEIFS",
        "IMAGE_JPEG",
        "IMAGE_PNG",
        "IMAGE_WEBP",
        "VIDEO_AVI",
        "VIDEO_AVS_VIDEO",
        "VIDEO_MP4",
        "VIDEO_MPEG",
        "VIDEO_OGG",
        "VIDEO_QUICKTIME",
        "VIDEO_VND_RN_REALVIDEO",
        "VIDEO_WEBM",
        "VIDEO_X_FLV",
        "VIDEO_X_MATROSKA",
        "VIDEO_X_MS_ASF",
        "VIDEO_X_MS_WMV",
        "VIDEO_X_SGI_MOVIE",
    };
    const std::string prefix = "HTTP_CONTENT_TYPE_";
    std::set<std::string> seen;
    for (int t = 0; t < codegen::content_type_count; ++t) {
        std::string name = std::string(codegen::content_type_names[t]).substr(prefix.size());
        bool expected = compressed.count(name) != 0;
        if (expected) seen.insert(name);
        EXPECT_EQ(codegen::is_already_compressed(t), expected) << name;
    }
    // Every name above is a content type (a misspelt one would pass as
    // "tried" without this).
    EXPECT_EQ(seen, compressed);
    // Out of the table: tried.
    EXPECT_FALSE(codegen::is_already_compressed(-1));
    EXPECT_FALSE(codegen::is_already_compressed(codegen::content_type_count));
}

TEST(sibling_choice, a_sibling_is_kept_when_it_saves_a_tenth_and_the_minimum) {
    static_assert(codegen::min_saved_bytes == 512);
    struct keep_case {
        std::uint64_t original, compressed;
        bool kept;
    };
    const std::uint64_t max = UINT64_MAX;
    const keep_case cases[] = {
        {100000, 25000, true}, // text: a quarter
        {10000, 9000, true},   // exactly a tenth
        {10000, 9001, false},  // one byte short of a tenth
        {10001, 9000, true},   // a tenth of 10001 is 1000.1: 1001 saved is enough
        {10001, 9001, false},  // 1000 saved is not
        {5120, 4608, true},    // exactly both thresholds
        {5120, 4609, false},   // a tenth is 512: one short
        {1000, 488, true},     // 512 saved
        {1000, 489, false},    // 511 saved: under the minimum, though half
        {512, 0, true},        // the smallest original that can qualify
        {511, 0, false},       // everything saved, still under the minimum
        {0, 0, false},         // an empty file
        {4000, 4000, false},   // nothing saved
        {4000, 4100, false},   // grown
        {max, max / 10 * 9, true},
        {max, max - max / 10, false}, // a tenth rounded down is short
    };
    for (const keep_case& c : cases)
        EXPECT_EQ(codegen::sibling_worth_keeping(c.original, c.compressed), c.kept)
            << c.original << " -> " << c.compressed;
}

} // namespace
