// Which embedded files get precompressed siblings, and which siblings are
// worth keeping once compressed.
#pragma once

#include <cstdint>

namespace codegen {

// True for content types whose format compresses its data itself (JPEG,
// PNG, WOFF2, ZIP, MP4, ...): compressing them again gains nothing, so they
// are not tried. Uncompressed members of the same families (BMP, TIFF, ICO,
// TTF, OTF, WAV, TAR) are tried, and so is every type outside the table.
bool is_already_compressed(int content_type);

// A sibling must save at least this many bytes. Below it, the sibling costs
// about as much as it saves: its record, index entry and name in the
// program, and the Content-Encoding and Vary headers of every response; and
// both forms of a response that small fit in the same few packets.
inline constexpr std::uint64_t min_saved_bytes = 512;

// True when compressed bytes in place of original save at least a tenth of
// the original and at least min_saved_bytes.
bool sibling_worth_keeping(std::uint64_t original, std::uint64_t compressed);

} // namespace codegen
