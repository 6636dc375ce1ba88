// The line arena: zeroed records, released records serving later ones of their size, packed
// text, and a reset that leaves every byte zero for the next line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vx_line_arena.h"

namespace {

bool all_zero(const void *p, size_t n) {
    const auto *c = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (c[i] != 0)
            return false;
    return true;
}

class LineArena : public ::testing::Test {
  protected:
    void SetUp() override {
        void *probe = vx_line_alloc(8);
        const bool owned = vx_line_owns(probe);
        free(probe);
        vx_line_reset();
        if (!owned)
            GTEST_SKIP() << "this build runs without the line arena (sanitizers see every record)";
    }
    void TearDown() override { vx_line_reset(); }
};

TEST_F(LineArena, RecordsAreZeroedEvenWhenTheirMemoryWasUsedBefore) {
    std::vector<char *> first;
    for (int i = 0; i < 1000; ++i) {
        auto *p = static_cast<char *>(vx_line_alloc(40));
        ASSERT_TRUE(all_zero(p, 40));
        memset(p, 0xAB, 40);
        first.push_back(p);
    }
    vx_line_reset();
    for (int i = 0; i < 1000; ++i) {
        auto *p = static_cast<char *>(vx_line_alloc(24));
        ASSERT_TRUE(all_zero(p, 24)) << "record " << i;
    }
}

TEST_F(LineArena, AReleasedRecordServesTheNextOfItsSizeZeroed) {
    auto *a = static_cast<char *>(vx_line_alloc(16));
    auto *b = static_cast<char *>(vx_line_alloc(32));
    memset(a, 0x5A, 16);
    memset(b, 0x5A, 32);
    vx_line_free(a, 16);
    vx_line_free(b, 32);
    auto *c = static_cast<char *>(vx_line_alloc(32));
    auto *d = static_cast<char *>(vx_line_alloc(16));
    EXPECT_EQ(c, b);
    EXPECT_EQ(d, a);
    EXPECT_TRUE(all_zero(c, 32));
    EXPECT_TRUE(all_zero(d, 16));
    // Nothing released is left: the next record is new memory.
    auto *e = static_cast<char *>(vx_line_alloc(16));
    EXPECT_NE(e, a);
    EXPECT_NE(e, c);
}

TEST_F(LineArena, ARecordTakesAReleasedOneOfTheNextSizeWhenNoneOfItsOwnIsFree) {
    auto *desc = static_cast<char *>(vx_line_alloc(32));
    memset(desc, 0x3C, 32);
    vx_line_free(desc, 32);
    auto *node = static_cast<char *>(vx_line_alloc(24));
    EXPECT_EQ(node, desc);
    EXPECT_TRUE(all_zero(node, 24));
    // Two sizes up is too far: a 16-byte record does not take a 32-byte one.
    auto *big = static_cast<char *>(vx_line_alloc(32));
    vx_line_free(big, 32);
    auto *small = static_cast<char *>(vx_line_alloc(16));
    EXPECT_NE(small, big);
}

TEST_F(LineArena, AResetForgetsReleasedRecords) {
    auto *a = static_cast<char *>(vx_line_alloc(16));
    vx_line_free(a, 16);
    vx_line_reset();
    auto *b = static_cast<char *>(vx_line_alloc(16));
    auto *c = static_cast<char *>(vx_line_alloc(16));
    // Both come from the fresh start of the arena: the released one is not handed out twice.
    EXPECT_NE(b, c);
}

TEST_F(LineArena, TextPacksByteToByteAndNeverMeetsRecords) {
    auto *t1 = static_cast<char *>(vx_line_alloc_text(3));
    auto *t2 = static_cast<char *>(vx_line_alloc_text(5));
    EXPECT_EQ(t2 - t1, 3);
    memcpy(t1, "ab", 3);
    memcpy(t2, "cdef", 5);
    std::vector<char *> records;
    for (int i = 0; i < 100; ++i) {
        auto *r = static_cast<char *>(vx_line_alloc(8));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 8, 0u);
        EXPECT_TRUE(r + 8 <= t2 || r >= t1 + 3);
        records.push_back(r);
    }
    EXPECT_STREQ(t1, "ab");
    EXPECT_STREQ(t2, "cdef");
    EXPECT_TRUE(vx_line_owns(t1));
}

TEST_F(LineArena, ALargeLineIsGivenBackAndReadsZeroAfterwards) {
    // Past the few megabytes a reset keeps, pages go back to the system.
    std::vector<char *> blocks;
    for (int i = 0; i < 12 * 1024; ++i) {
        auto *p = static_cast<char *>(vx_line_alloc(1024));
        memset(p, 0x77, 1024);
        blocks.push_back(p);
    }
    auto *text = static_cast<char *>(vx_line_alloc_text(12u << 20));
    memset(text, 0x66, 12u << 20);
    vx_line_reset();
    for (int i = 0; i < 12 * 1024; ++i) {
        auto *p = static_cast<char *>(vx_line_alloc(1024));
        ASSERT_EQ(p, blocks[static_cast<size_t>(i)]);
        ASSERT_TRUE(all_zero(p, 1024)) << "block " << i;
    }
    // Where the text was, records read zero too.
    for (size_t off = 0; off < (12u << 20); off += 1u << 20) {
        auto *p = static_cast<char *>(vx_line_alloc(1u << 20));
        ASSERT_TRUE(all_zero(p, 1u << 20)) << "megabyte " << off / (1u << 20);
    }
}

TEST(LineArenaRelease, MemoryFromMallocIsFreed) {
    // Blocks not in the arena go back to the C library (the leak checker would object).
    void *p = calloc(1, 16);
    EXPECT_FALSE(vx_line_owns(p));
    vx_line_free(p, 16);
    vx_line_free(nullptr, 16);
}

} // namespace
