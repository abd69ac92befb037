// The memory the compression libraries work in: one fixed block, handed over
// by the caller when the run starts, from which zlib and brotli take their
// tables through their custom allocator hooks. It never grows and never asks
// the heap: a request that does not fit is refused (nullptr), and the
// stream that made it fails. Freed blocks are reused and merged with free
// neighbours, so a codec that frees and allocates per block of input runs
// in the same space however long the input is.
#pragma once

#include <cstddef>
#include <cstdint>

class codec_arena {
  public:
    // Every block handed out is aligned to this, which covers every type the
    // libraries store.
    static constexpr std::size_t alignment = 16;
    // Bookkeeping in front of each block.
    static constexpr std::size_t header_bytes = 16;

    codec_arena();

    // Takes [base, base + size) as the arena, all of it free. The part
    // before the first aligned address and the tail past the last whole
    // granule are not used.
    void attach(void* base, std::size_t size);
    // Every block free again, as at attach. The high-water mark stays, so
    // that it tells the most any stream of the run took.
    void reset();

    // A block of at least bytes, aligned; nullptr when no free run of the
    // arena holds it (or none is attached).
    void* allocate(std::size_t bytes);
    // Gives back a block from allocate; nullptr is ignored.
    void release(void* block);

    // Usable bytes of the attached block, headers included.
    std::size_t capacity() const { return capacity_; }
    // Bytes of the blocks handed out and not yet released, headers included.
    std::size_t in_use() const { return in_use_; }
    // The furthest end of any block handed out since attach: the size an
    // arena needs to serve the same requests again.
    std::size_t high_water() const { return high_water_; }

  private:
    unsigned char* base_;
    std::size_t capacity_;
    std::size_t in_use_;
    std::size_t high_water_;
};
