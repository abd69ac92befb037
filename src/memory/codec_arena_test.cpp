// The codecs' arena: alignment, refusal when full, reuse and merging of
// released blocks in every order, reset, and a long random run checked
// against a model of which bytes belong to whom.
#include "memory/codec_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr std::size_t H = codec_arena::header_bytes;

class codec_arena_test : public testing::Test {
  protected:
    alignas(64) unsigned char memory[65536 + 64];
    codec_arena arena;
    void SetUp() override { arena.attach(memory, 65536); }
};

bool aligned(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % codec_arena::alignment == 0;
}

TEST_F(codec_arena_test, blocks_are_aligned_inside_the_arena_and_apart) {
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t n : {1u, 15u, 16u, 17u, 100u, 4096u, 3u}) {
        auto* p = static_cast<unsigned char*>(arena.allocate(n));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_TRUE(aligned(p)) << n;
        EXPECT_GE(p, memory);
        EXPECT_LE(p + n, memory + 65536);
        std::memset(p, static_cast<int>(blocks.size()) + 1, n);
        blocks.emplace_back(p, n);
    }
    // Every block still holds its own fill: none overlaps another or the
    // bookkeeping.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (std::size_t k = 0; k < blocks[i].second; ++k)
            ASSERT_EQ(blocks[i].first[k], i + 1) << i;
}

TEST_F(codec_arena_test, an_unaligned_block_is_used_from_its_first_aligned_address) {
    codec_arena odd;
    odd.attach(memory + 3, 1000);
    void* p = odd.allocate(10);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p));
    EXPECT_LE(odd.capacity(), 1000u - 13u);
    EXPECT_EQ(odd.capacity() % codec_arena::alignment, 0u);
}

TEST_F(codec_arena_test, a_request_that_does_not_fit_is_refused_and_changes_nothing) {
    EXPECT_EQ(arena.allocate(65536), nullptr);
    EXPECT_EQ(arena.allocate(static_cast<std::size_t>(-1)), nullptr);
    EXPECT_EQ(arena.in_use(), 0u);
    void* whole = arena.allocate(65536 - H);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(arena.in_use(), 65536u);
    EXPECT_EQ(arena.allocate(1), nullptr);
    arena.release(whole);
    EXPECT_EQ(arena.in_use(), 0u);
}

TEST_F(codec_arena_test, no_arena_or_a_too_small_one_hands_out_nothing) {
    codec_arena none;
    EXPECT_EQ(none.allocate(1), nullptr);
    none.release(nullptr);
    codec_arena tiny;
    tiny.attach(memory, 8);
    EXPECT_EQ(tiny.capacity(), 0u);
    EXPECT_EQ(tiny.allocate(1), nullptr);
    codec_arena null_base;
    null_base.attach(nullptr, 4096);
    EXPECT_EQ(null_base.allocate(1), nullptr);
}

// Three blocks fill the arena; released in each order, the two freed
// neighbours must merge so that one block of their joint size fits again.
TEST_F(codec_arena_test, released_neighbours_merge_in_every_order) {
    const std::size_t third = 65536 / 4;
    const int orders[][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}};
    for (const auto& order : orders) {
        arena.reset();
        void* b[3] = {arena.allocate(third - H), arena.allocate(third - H),
                      arena.allocate(2 * third - H)};
        ASSERT_TRUE(b[0] && b[1] && b[2]);
        ASSERT_EQ(arena.allocate(1), nullptr);
        arena.release(b[order[0]]);
        arena.release(b[order[1]]);
        std::size_t joint = (order[0] == 2 || order[1] == 2) ? 3 * third : 2 * third;
        void* again = arena.allocate(joint - H);
        EXPECT_NE(again, nullptr) << order[0] << order[1];
        EXPECT_EQ(again, b[order[0] < order[1] ? order[0] : order[1]]);
    }
}

TEST_F(codec_arena_test, the_middle_block_merges_with_both_free_sides) {
    void* a = arena.allocate(1000);
    void* b = arena.allocate(1000);
    void* c = arena.allocate(1000);
    void* rest = arena.allocate(65536 - 3 * (1008 + H) - H);
    ASSERT_TRUE(a && b && c && rest);
    arena.release(a);
    arena.release(c);
    arena.release(b);
    EXPECT_EQ(arena.allocate(3 * (1008 + H) - H), a);
}

TEST_F(codec_arena_test, reset_frees_everything_and_keeps_the_high_water_mark) {
    ASSERT_NE(arena.allocate(30000), nullptr);
    ASSERT_NE(arena.allocate(100), nullptr);
    const std::size_t mark = 30000 + H + 112 + H;
    EXPECT_EQ(arena.high_water(), mark);
    arena.reset();
    EXPECT_EQ(arena.in_use(), 0u);
    EXPECT_EQ(arena.high_water(), mark);
    ASSERT_NE(arena.allocate(100), nullptr);
    EXPECT_EQ(arena.high_water(), mark);
    EXPECT_NE(arena.allocate(65536 - 2 * H - 112), nullptr);
    EXPECT_EQ(arena.high_water(), 65536u);
    // A new attach starts the mark over.
    arena.attach(memory, 65536);
    EXPECT_EQ(arena.high_water(), 0u);
}

TEST_F(codec_arena_test, the_high_water_mark_keeps_the_furthest_end) {
    void* a = arena.allocate(1000);
    void* b = arena.allocate(5000);
    arena.release(b);
    std::size_t mark = arena.high_water();
    EXPECT_EQ(mark, 1008 + H + 5008 + H);
    // A smaller block reuses the freed space; the mark stays.
    ASSERT_NE(arena.allocate(100), nullptr);
    EXPECT_EQ(arena.high_water(), mark);
    arena.release(a);
}

// Many allocations and releases in random order, as a codec makes them:
// each live block keeps its own bytes, and once everything is released the
// arena is one free block again.
TEST_F(codec_arena_test, a_long_random_run_keeps_every_block_intact) {
    std::mt19937 random(17);
    struct live {
        unsigned char* p;
        std::size_t n;
        unsigned char fill;
    };
    std::vector<live> blocks;
    int refused = 0;
    for (int step = 0; step < 20000; ++step) {
        if (blocks.empty() || random() % 3 != 0) {
            std::size_t n = 1 + random() % (random() % 8 == 0 ? 8000 : 300);
            auto* p = static_cast<unsigned char*>(arena.allocate(n));
            if (p == nullptr) {
                ++refused;
                continue;
            }
            auto fill = static_cast<unsigned char>(random());
            std::memset(p, fill, n);
            blocks.push_back({p, n, fill});
        } else {
            std::size_t i = random() % blocks.size();
            const live& b = blocks[i];
            for (std::size_t k = 0; k < b.n; ++k)
                ASSERT_EQ(b.p[k], b.fill) << step;
            arena.release(b.p);
            blocks[i] = blocks.back();
            blocks.pop_back();
        }
    }
    EXPECT_GT(refused, 0); // the run did reach the arena's end
    for (const live& b : blocks) {
        for (std::size_t k = 0; k < b.n; ++k)
            ASSERT_EQ(b.p[k], b.fill);
        arena.release(b.p);
    }
    EXPECT_EQ(arena.in_use(), 0u);
    EXPECT_EQ(arena.allocate(65536 - H), static_cast<void*>(memory + H));
}

} // namespace
