// The line arena: zeroed records, released records serving later ones of their size, packed
// text, a reset that leaves every byte zero for the next line, and the checks of the debug
// and sanitizer builds (a leak at the reset, a use after release or after the reset).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "vx_line_arena.h"
#include "vx_line_arena_testing.h"

namespace {

template <size_t N> struct alignas(8) s_record { char bytes[N]; };
// A record without alignment, as a packed struct is.
template <size_t N> struct s_packed { char bytes[N]; };
static_assert(alignof(s_packed<20>) == 1 && alignof(s_record<24>) == 8);
using t_rec8 = s_record<8>;
using t_rec16 = s_record<16>;
using t_rec24 = s_record<24>;
using t_rec32 = s_record<32>;
using t_rec40 = s_record<40>;
using t_rec1k = s_record<1024>;
using t_rec1m = s_record<size_t{1} << 20>;

template <class T> char *take() {
    return reinterpret_cast<char *>(vx_line_new<T>());
}
template <class T> void give(char *p) {
    vx_line_release(reinterpret_cast<T *>(p));
}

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
        char *probe = take<t_rec8>();
        const bool owned = vx_line_owns(probe);
        give<t_rec8>(probe);
        vx_line_reset();
        if (!owned)
            GTEST_SKIP()
                << "the system refused the arena's address space: records come from malloc";
    }
    void TearDown() override { vx_line_reset(); }
};

TEST_F(LineArena, RecordsAreZeroedEvenWhenTheirMemoryWasUsedBefore) {
    std::vector<char *> first;
    for (int i = 0; i < 1000; ++i) {
        char *p = take<t_rec40>();
        ASSERT_TRUE(all_zero(p, 40));
        memset(p, 0xAB, 40);
        first.push_back(p);
    }
    for (char *p : first)
        give<t_rec40>(p);
    vx_line_reset();
    std::vector<char *> second;
    for (int i = 0; i < 1000; ++i) {
        char *p = take<t_rec24>();
        ASSERT_TRUE(all_zero(p, 24)) << "record " << i;
        second.push_back(p);
    }
    for (char *p : second)
        give<t_rec24>(p);
}

TEST_F(LineArena, AReleasedRecordServesTheNextOfItsSizeZeroed) {
    char *a = take<t_rec16>();
    char *b = take<t_rec32>();
    memset(a, 0x5A, 16);
    memset(b, 0x5A, 32);
    give<t_rec16>(a);
    give<t_rec32>(b);
    char *c = take<t_rec32>();
    char *d = take<t_rec16>();
    EXPECT_EQ(c, b);
    EXPECT_EQ(d, a);
    EXPECT_TRUE(all_zero(c, 32));
    EXPECT_TRUE(all_zero(d, 16));
    // Nothing released is left: the next record is new memory.
    char *e = take<t_rec16>();
    EXPECT_NE(e, a);
    EXPECT_NE(e, c);
    give<t_rec32>(c);
    give<t_rec16>(d);
    give<t_rec16>(e);
}

// Reuse is by the very size, and never gives an aligned record an address a record without
// alignment had: both kinds share one stream and one set of released records.
TEST_F(LineArena, ARecordTakesOnlyAReleasedOneOfItsSizeAndAlignment) {
    char *desc = take<t_rec32>();
    memset(desc, 0x3C, 32);
    give<t_rec32>(desc);
    char *node = take<t_rec24>();
    EXPECT_NE(node, desc);
    EXPECT_EQ(take<t_rec32>(), desc);
    EXPECT_TRUE(all_zero(desc, 32));
    using t_p16 = s_packed<16>;
    auto *text = static_cast<char *>(vx_line_alloc_text(1)); // what follows is off the boundary
    char *packed = take<t_p16>();
    if (!vx_arena::k_asan) {
        EXPECT_EQ(packed, text + 1);
    }
    give<t_p16>(packed);
    char *aligned = take<t_rec16>();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 8, 0u);
    // Off the boundary (always but under the sanitizer), the released record waits for one
    // of its kind.
    if (reinterpret_cast<uintptr_t>(packed) % 8 != 0) {
        EXPECT_NE(aligned, packed);
        EXPECT_EQ(take<t_p16>(), packed);
        give<t_p16>(packed);
    }
    give<t_rec32>(desc);
    give<t_rec24>(node);
    give<t_rec16>(aligned);
    vx_line_release_text(text);
}

// Records without alignment are bumped byte to byte (at 8-byte steps under the sanitizer,
// whose shadow marks whole 8-byte granules), take only a released record of their very size,
// and leave the next aligned record on an 8-byte boundary.
TEST_F(LineArena, RecordsWithoutAlignmentTakeShortStepsAndReleasedOnesOfTheirSize) {
    using t_p20 = s_packed<20>;
    using t_p16 = s_packed<16>;
    const size_t step20 = vx_arena::k_asan ? 24 + vx_arena::k_redzone : 20;
    char *a = take<t_p20>();
    char *b = take<t_p20>();
    EXPECT_EQ(static_cast<size_t>(b - a), step20);
    char *aligned = take<t_rec16>();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 8, 0u);
    memset(a, 0x6B, 20);
    give<t_p20>(a);
    char *smaller = take<t_p16>();
    EXPECT_NE(smaller, a);
    char *same = take<t_p20>();
    EXPECT_EQ(same, a);
    EXPECT_TRUE(all_zero(same, 20));
    give<t_p16>(smaller);
    give<t_p20>(same);
    give<t_p20>(b);
    give<t_rec16>(aligned);
}

// A line's first records without alignment and texts share the start of the arena, where
// the line before wrote: they still read zero and never meet the line's aligned records.
TEST_F(LineArena, ALinesFirstTextAndPackedRecordsReadZeroWhereTheLastLineWrote) {
    std::vector<char *> last;
    for (int i = 0; i < 64; ++i) {
        char *r = take<t_rec40>();
        memset(r, 0xCD, 40);
        last.push_back(r);
    }
    for (char *r : last)
        give<t_rec40>(r);
    vx_line_reset();
    using t_p20 = s_packed<20>;
    std::vector<char *> packed;
    for (int i = 0; i < 40; ++i) { // where the last line's records were
        char *p = take<t_p20>();
        ASSERT_TRUE(all_zero(p, 20)) << "record " << i;
        memset(p, 0x5A, 20);
        packed.push_back(p);
    }
    auto *text = static_cast<char *>(vx_line_alloc_text(6));
    memcpy(text, "words", 6);
    char *aligned = take<t_rec16>();
    EXPECT_TRUE(all_zero(aligned, 16));
    EXPECT_TRUE(aligned + 16 <= text || aligned >= text + 6);
    for (char *p : packed)
        EXPECT_TRUE(aligned + 16 <= p || aligned >= p + 20);
    EXPECT_STREQ(text, "words");
    give<t_rec16>(aligned);
    vx_line_release_text(text);
    for (char *p : packed)
        give<t_p20>(p);
}

TEST_F(LineArena, AResetForgetsReleasedRecords) {
    char *a = take<t_rec16>();
    give<t_rec16>(a);
    vx_line_reset();
    char *b = take<t_rec16>();
    char *c = take<t_rec16>();
    // Both come from the fresh start of the arena: the released one is not handed out twice.
    EXPECT_NE(b, c);
    give<t_rec16>(b);
    give<t_rec16>(c);
}

TEST_F(LineArena, TextNeverMeetsRecords) {
    auto *t1 = static_cast<char *>(vx_line_alloc_text(3));
    auto *t2 = static_cast<char *>(vx_line_alloc_text(5));
    // Packed byte to byte; under the sanitizer each text is a record with a gap after it.
    if (!vx_arena::k_asan) {
        EXPECT_EQ(t2 - t1, 3);
    }
    memcpy(t1, "ab", 3);
    memcpy(t2, "cdef", 5);
    std::vector<char *> records;
    for (int i = 0; i < 100; ++i) {
        char *r = take<t_rec8>();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 8, 0u);
        EXPECT_TRUE(r + 8 <= t1 || r >= t2 + 5);
        memset(r, 0x11, 8);
        records.push_back(r);
    }
    EXPECT_STREQ(t1, "ab");
    EXPECT_STREQ(t2, "cdef");
    EXPECT_TRUE(vx_line_owns(t1));
    for (char *r : records)
        give<t_rec8>(r);
    vx_line_release_text(t1);
    vx_line_release_text(t2);
}

TEST_F(LineArena, ALargeLineIsGivenBackAndReadsZeroAfterwards) {
    // Past the few megabytes a reset keeps, pages go back to the system.
    std::vector<char *> blocks;
    for (int i = 0; i < 12 * 1024; ++i) {
        char *p = take<t_rec1k>();
        memset(p, 0x77, 1024);
        blocks.push_back(p);
    }
    auto *text = static_cast<char *>(vx_line_alloc_text(12u << 20));
    memset(text, 0x66, (12u << 20) - 1);
    text[(12u << 20) - 1] = '\0';
    for (char *p : blocks)
        give<t_rec1k>(p);
    vx_line_release_text(text);
    vx_line_reset();
    for (int i = 0; i < 12 * 1024; ++i) {
        char *p = take<t_rec1k>();
        ASSERT_EQ(p, blocks[static_cast<size_t>(i)]);
        ASSERT_TRUE(all_zero(p, 1024)) << "block " << i;
    }
    for (char *p : blocks)
        give<t_rec1k>(p);
    // Where the text was, records read zero too.
    for (size_t off = 0; off < (12u << 20); off += 1u << 20) {
        char *p = take<t_rec1m>();
        ASSERT_TRUE(all_zero(p, 1u << 20)) << "megabyte " << off / (1u << 20);
        give<t_rec1m>(p);
    }
}

// A reset to a mark gives back only what came after it: what came before keeps its bytes,
// and the next record is bumped at the mark, not taken from the records released after it.
TEST_F(LineArena, AResetToAMarkKeepsWhatCameBeforeAndStartsAgainAtTheMark) {
    char *before = take<t_rec16>();
    memset(before, 0x5A, 16);
    auto *text = static_cast<char *>(vx_line_alloc_text(5));
    memcpy(text, "kept", 5);
    const t_line_mark mark = vx_line_mark();
    char *first = take<t_rec24>();
    char *second = take<t_rec40>();
    memset(first, 0x77, 24);
    memset(second, 0x77, 40);
    auto *later = static_cast<char *>(vx_line_alloc_text(6));
    memcpy(later, "later", 6);
    give<t_rec24>(first);
    give<t_rec40>(second);
    vx_line_release_text(later);
    vx_line_reset_to(mark);
    EXPECT_STREQ(text, "kept");
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(before[i], 0x5A) << i;
    char *again = take<t_rec40>();
    EXPECT_EQ(again, first);
    EXPECT_TRUE(all_zero(again, 40));
    auto *again_text = static_cast<char *>(vx_line_alloc_text(6));
    EXPECT_TRUE(all_zero(again_text, 6));
    give<t_rec40>(again);
    vx_line_release_text(again_text);
    give<t_rec16>(before);
    vx_line_release_text(text);
}

// After a mark in the kept part and after one beyond it, a large line after the mark goes
// back, and the next one reads zero where it was; what came before the mark is intact.
class LineArenaLargeAfterAMark : public LineArena, public ::testing::WithParamInterface<size_t> {};

TEST_P(LineArenaLargeAfterAMark, IsGivenBackAndReadsZeroAfterwards) {
    const size_t before_n = GetParam();
    auto *before = static_cast<char *>(vx_line_alloc_text(before_n));
    memset(before, 0x44, before_n - 1);
    const t_line_mark mark = vx_line_mark();
    constexpr size_t k_after = size_t{12} << 20;
    for (int round = 0; round < 2; ++round) {
        auto *after = static_cast<char *>(vx_line_alloc_text(k_after));
        ASSERT_TRUE(vx_line_owns(after));
        ASSERT_TRUE(all_zero(after, k_after)) << "round " << round;
        memset(after, 0x66, k_after - 1);
        vx_line_release_text(after);
        vx_line_reset_to(mark);
    }
    for (size_t i = 0; i < before_n - 1; i += 4093)
        ASSERT_EQ(before[i], 0x44) << i;
    vx_line_release_text(before);
}

INSTANTIATE_TEST_SUITE_P(Table, LineArenaLargeAfterAMark,
                         ::testing::Values(size_t{100}, size_t{6} << 20),
                         [](const auto &info) { return std::to_string(info.param) + "bytes"; });

TEST(LineArenaRelease, MemoryFromMallocIsFreed) {
    // Blocks not in the arena go back to the C library (the leak checker would object).
    auto *p = static_cast<t_rec16 *>(calloc(1, sizeof(t_rec16)));
    EXPECT_FALSE(vx_line_owns(p));
    vx_line_release(p);
    vx_line_release(static_cast<t_rec16 *>(nullptr));
    auto *text = static_cast<char *>(malloc(4));
    vx_line_release_text(text);
    vx_line_release_text(nullptr);
}

// Limits this process's address space to `extra` bytes above what it maps now.
bool limit_address_space(size_t extra) {
    FILE *statm = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    const bool read = statm != nullptr && fscanf(statm, "%lu", &pages) == 1;
    if (statm != nullptr)
        fclose(statm);
    struct rlimit limit;
    if (!read || getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Under a limit of address space the arena is reserved in a process of its own (a death
// test's, run afresh, where nothing has touched the arena yet).
class LineArenaUnderALimit : public ::testing::TestWithParam<size_t> {
  protected:
    void SetUp() override {
        if (vx_arena::k_asan)
            GTEST_SKIP() << "AddressSanitizer cannot run under a limit of address space";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

constexpr size_t k_mib = size_t{1} << 20;

// A higher limit never leaves malloc less room than a lower one: under each of them the
// arena serves records and 448 MiB can still be had from malloc.
TEST_P(LineArenaUnderALimit, LeavesRoomForMalloc) {
    EXPECT_EXIT(
        {
            bool ok = limit_address_space(GetParam());
            char *record = take<t_rec16>();
            ok = ok && vx_line_owns(record);
            give<t_rec16>(record);
            void *big = malloc(448 * k_mib);
            ok = ok && big != nullptr;
            free(big);
            vx_line_reset();
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Table, LineArenaUnderALimit,
                         ::testing::Values(900 * k_mib, 1100 * k_mib, 1300 * k_mib, 2000 * k_mib),
                         [](const auto &info) {
                             return std::to_string(info.param / k_mib) + "MiB";
                         });

// Texts past the end of a full arena come from malloc; the count of those in use stays
// right, so releasing every one and the reset find nothing amiss (the debug build checks).
TEST(LineArenaFull, TextsFromMallocLeaveTheCountRight) {
    if (vx_arena::k_asan)
        GTEST_SKIP() << "AddressSanitizer cannot run under a limit of address space";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!limit_address_space(64 * k_mib))
                _exit(2);
            std::vector<char *> texts;
            bool from_malloc = false;
            for (int i = 0; i < 100000 && !from_malloc; ++i) {
                auto *text = static_cast<char *>(vx_line_alloc_text(4000));
                if (text == nullptr)
                    _exit(3);
                memset(text, 'x', 3999);
                text[3999] = '\0';
                from_malloc = !vx_line_owns(text);
                texts.push_back(text);
            }
            if (!from_malloc || texts.size() < 2)
                _exit(4);
            for (char *text : texts)
                vx_line_release_text(text);
            vx_line_reset();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The checks of the builds that make them: each stops the process with a report.
class LineArenaChecks : public LineArena {
  protected:
    void SetUp() override {
        LineArena::SetUp();
        if (IsSkipped())
            return;
        if (!vx_arena::k_count)
            GTEST_SKIP() << "a release build counts no records (the debug and sanitizer builds do)";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(LineArenaChecks, ARecordStillInUseAtTheResetIsALeak) {
    char *kept = take<t_rec16>();
    EXPECT_EQ(vx_line_live(), 1u);
    EXPECT_DEATH(vx_line_reset(), "line arena: a record of the line is still in use");
    give<t_rec16>(kept);
    EXPECT_EQ(vx_line_live(), 0u);
}

// At a reset to a mark the records in use are those taken before it: one more is a leak.
TEST_F(LineArenaChecks, ARecordStillInUseAtAResetToAMarkIsALeak) {
    char *before = take<t_rec16>();
    const t_line_mark mark = vx_line_mark();
    char *after = take<t_rec16>();
    EXPECT_DEATH(vx_line_reset_to(mark), "line arena: a record of the line is still in use");
    give<t_rec16>(after);
    vx_line_reset_to(mark);
    EXPECT_EQ(vx_line_live(), 1u);
    give<t_rec16>(before);
}

TEST_F(LineArenaChecks, ARecordReleasedTwiceIsReported) {
    char *a = take<t_rec16>();
    give<t_rec16>(a);
    EXPECT_DEATH(give<t_rec16>(a), vx_arena::k_asan ? "use-after-poison" : "not in use");
}

class LineArenaSanitizer : public LineArena {
  protected:
    void SetUp() override {
        LineArena::SetUp();
        if (IsSkipped())
            return;
        if (!vx_arena::k_asan)
            GTEST_SKIP() << "only the AddressSanitizer build poisons released arena memory";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(LineArenaSanitizer, AUseAfterReleaseIsReported) {
    char *a = take<t_rec24>();
    char *keep = take<t_rec24>(); // a neighbour in use: the report is about the released one
    give<t_rec24>(a);
    EXPECT_DEATH((void)*static_cast<volatile char *>(a + 8), "use-after-poison");
    auto *text = static_cast<char *>(vx_line_alloc_text(6));
    memcpy(text, "hello", 6);
    vx_line_release_text(text);
    EXPECT_DEATH((void)*static_cast<volatile char *>(text + 2), "use-after-poison");
    give<t_rec24>(keep);
}

TEST_F(LineArenaSanitizer, AUseAfterTheResetIsReported) {
    char *a = take<t_rec40>();
    auto *text = static_cast<char *>(vx_line_alloc_text(4));
    memcpy(text, "abc", 4);
    // Released (as the owners do) and then kept past the line: the reset poisons the whole
    // line, so the stale pointers fail instead of reading zeros.
    give<t_rec40>(a);
    vx_line_release_text(text);
    vx_line_reset();
    char *fresh = take<t_rec8>(); // the next line's first record is usable again
    fresh[0] = 1;
    give<t_rec8>(fresh);
    vx_line_reset();
    EXPECT_DEATH((void)*static_cast<volatile char *>(a + 16), "use-after-poison");
    EXPECT_DEATH((void)*static_cast<volatile char *>(text), "use-after-poison");
}

TEST_F(LineArenaSanitizer, AUseAfterAResetToAMarkIsReported) {
    char *before = take<t_rec24>();
    const t_line_mark mark = vx_line_mark();
    char *after = take<t_rec24>();
    give<t_rec24>(after);
    vx_line_reset_to(mark);
    before[0] = 1; // still in use
    EXPECT_DEATH((void)*static_cast<volatile char *>(after + 8), "use-after-poison");
    give<t_rec24>(before);
}

TEST_F(LineArenaSanitizer, AnOverrunIntoTheGapAfterARecordIsReported) {
    char *a = take<t_rec16>();
    EXPECT_DEATH(static_cast<volatile char *>(a)[16] = 1, "use-after-poison");
    give<t_rec16>(a);
}

TEST_F(LineArenaSanitizer, AReleaseWithTheWrongSizeIsReported) {
    char *a = take<t_rec16>();
    // Released as a larger record: the gap after it is inside the claimed size.
    EXPECT_DEATH(give<t_rec32>(a), "use-after-poison");
    // Released as a smaller one: the byte after the claimed size is still the record's.
    EXPECT_DEATH(give<t_rec8>(a), "a size that is not its own");
    // Released from inside: its end is right, its start is not.
    EXPECT_DEATH(vx_line_release_block(a + 8, 8), "an address that is not its start");
    give<t_rec16>(a);
}

} // namespace
