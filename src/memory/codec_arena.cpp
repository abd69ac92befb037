#include "memory/codec_arena.h"

namespace {

// Each block starts with its header: its own size (header included, a
// multiple of the alignment) with the low bit set while it is handed out,
// and the size of the block before it (0 for the first), so that a released
// block finds both neighbours to merge with.
struct block_header {
    std::size_t size_and_used;
    std::size_t prev_size;
};
static_assert(sizeof(block_header) <= codec_arena::header_bytes);

constexpr std::size_t used_bit = 1;

block_header* header_at(unsigned char* p) {
    return reinterpret_cast<block_header*>(p);
}

std::size_t size_of(const block_header* h) {
    return h->size_and_used & ~used_bit;
}

bool is_used(const block_header* h) {
    return (h->size_and_used & used_bit) != 0;
}

// The smallest block worth splitting off: a header and one granule.
constexpr std::size_t min_block = codec_arena::header_bytes + codec_arena::alignment;

} // namespace

codec_arena::codec_arena() : base_(nullptr), capacity_(0), in_use_(0), high_water_(0) {}

void codec_arena::attach(void* base, std::size_t size) {
    base_ = nullptr;
    capacity_ = 0;
    in_use_ = 0;
    high_water_ = 0;
    if (base == nullptr) return;
    auto address = reinterpret_cast<std::uintptr_t>(base);
    std::size_t skip = (alignment - address % alignment) % alignment;
    if (size < skip + min_block) return;
    base_ = static_cast<unsigned char*>(base) + skip;
    capacity_ = (size - skip) / alignment * alignment;
    reset();
}

void codec_arena::reset() {
    in_use_ = 0;
    if (base_ == nullptr) return;
    block_header* whole = header_at(base_);
    whole->size_and_used = capacity_;
    whole->prev_size = 0;
}

void* codec_arena::allocate(std::size_t bytes) {
    if (base_ == nullptr || bytes > capacity_) return nullptr;
    if (bytes == 0) bytes = 1;
    std::size_t need = header_bytes + (bytes + alignment - 1) / alignment * alignment;
    if (need > capacity_) return nullptr;

    // First fit, from the start: the libraries keep few blocks at a time,
    // and filling the low end first keeps the high-water mark low.
    std::size_t offset = 0;
    while (offset < capacity_) {
        block_header* h = header_at(base_ + offset);
        std::size_t size = size_of(h);
        if (!is_used(h) && size >= need) {
            if (size - need >= min_block) {
                block_header* rest = header_at(base_ + offset + need);
                rest->size_and_used = size - need;
                rest->prev_size = need;
                std::size_t after = offset + size;
                if (after < capacity_) header_at(base_ + after)->prev_size = size - need;
                size = need;
            }
            h->size_and_used = size | used_bit;
            in_use_ += size;
            if (offset + size > high_water_) high_water_ = offset + size;
            return base_ + offset + header_bytes;
        }
        offset += size;
    }
    return nullptr;
}

void codec_arena::release(void* block) {
    if (block == nullptr || base_ == nullptr) return;
    unsigned char* start = static_cast<unsigned char*>(block) - header_bytes;
    block_header* h = header_at(start);
    std::size_t size = size_of(h);
    in_use_ -= size;

    // Merge with a free block after it, then with a free block before it.
    std::size_t offset = static_cast<std::size_t>(start - base_);
    std::size_t after = offset + size;
    if (after < capacity_) {
        block_header* next = header_at(base_ + after);
        if (!is_used(next)) size += size_of(next);
    }
    if (h->prev_size != 0) {
        block_header* prev = header_at(start - h->prev_size);
        if (!is_used(prev)) {
            offset -= h->prev_size;
            size += size_of(prev);
            h = prev;
        }
    }
    h->size_and_used = size;
    after = offset + size;
    if (after < capacity_) header_at(base_ + after)->prev_size = size;
}
