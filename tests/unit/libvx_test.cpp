// String and memory helpers, compared with their C library namesakes where they agree and
// checked on the points where they differ; and the scope guard.
#include "libvx.h"
#include "vx_scope_guard.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Checks the string, memory, conversion and allocation helpers, then the scope guard. Where a
// helper agrees with its C library namesake, the two can be run on the same input; where it
// differs, a table or a literal holds the expected result. Each test builds its own data, so the
// tests need no order. AddressSanitizer calls the hook below at startup: with this option an
// allocation too large to serve gives null instead of ending the run, so a test can compare the
// result with null.
extern "C" const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

// C promises only the sign of strcmp's result, so both results are reduced to -1, 0 or 1 before
// they are compared: -3 gives 0 - 1 = -1.
int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(Libvx, StrlenCountsToTheNulAndNullIsEmpty) {
    for (const char *s : {"", "a", "hello world", "\xff\x80"})
        EXPECT_EQ(vx_strlen(s), strlen(s)) << s;
    EXPECT_EQ(vx_strlen(nullptr), 0U);
}

TEST(Libvx, StrchrFindsBytesAndTheTerminator) {
    const char *blanks = " \t";
    EXPECT_EQ(vx_strchr(blanks, 0), blanks + 2) << "every string contains the NUL";
    const char *s = "abc\xc8z";
    EXPECT_EQ(vx_strchr(s, 'c'), s + 2);
    EXPECT_EQ(vx_strchr(s, 'q'), nullptr);
    EXPECT_EQ(vx_strchr(s, 'a' + 256), s) << "c is converted to char";
    // Byte 0xc8 is 200 unsigned and 200 - 256 = -56 as a signed char; both spellings must find it,
    // whichever signedness char has.
    EXPECT_EQ(vx_strchr(s, 200), s + 3);
    EXPECT_EQ(vx_strchr(s, -56), s + 3);
    EXPECT_EQ(vx_strchr("", 'a'), nullptr);
}

TEST(Libvx, StrcmpGivesTheExactUnsignedDifference) {
    struct row {
        const char *a;
        const char *b;
        int expected;
    };
    // The first differing bytes are subtracted as unsigned values, the terminator counting as 0:
    // `ab` against `abc` gives 0 - 'c' = -99, and 0xc8 against `A` gives 200 - 65 = 135, where
    // signed chars would give -121.
    const std::vector<row> rows = {
        {"abc", "abc", 0},
        {"abc", "abd", 'c' - 'd'},
        {"ab", "abc", -'c'},
        {"abc", "ab", 'c'},
        {"", "", 0},
        {"\xc8", "A", 200 - 'A'},
        {"A", "\xff", 'A' - 255},
        {"x\x80", "x\x7f", 1},
    };
    for (const row &r : rows) {
        EXPECT_EQ(vx_strcmp(r.a, r.b), r.expected) << r.a << " vs " << r.b;
        EXPECT_EQ(sign(vx_strcmp(r.a, r.b)), sign(strcmp(r.a, r.b))) << r.a << " vs " << r.b;
    }
    EXPECT_GT(vx_strcmp("\xc8...", "A"), 0);
}

TEST(Libvx, StrncmpStopsAfterNBytes) {
    struct row {
        const char *a;
        const char *b;
        size_t n;
        int expected;
    };
    const std::vector<row> rows = {
        {"abc", "abd", 0, 0}, {"abc", "abd", 2, 0},    {"abc", "abd", 3, 'c' - 'd'},
        {"ab", "ab", 10, 0},  {"ab", "abc", 10, -'c'}, {"\xc8", "A", 1, 200 - 'A'},
        {"abc", "xyz", 0, 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(vx_strncmp(r.a, r.b, r.n), r.expected) << r.a << " " << r.b << " " << r.n;
}

TEST(Libvx, StrdupAndStrjoinSepcMakeNewStrings) {
    const char *original = "some text";
    char *copy = vx_strdup(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_STREQ(copy, original);
    free(copy);
    copy = vx_strdup("");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "");
    free(copy);

    struct row {
        const char *s1;
        const char *s2;
        char sep;
        const char *expected;
    };
    // A null string counts as empty and the separator is written all the same, so two nulls with
    // `=` give `=`.
    const std::vector<row> rows = {
        {"PATH", "/bin", '=', "PATH=/bin"}, {"/usr/bin", "ls", '/', "/usr/bin/ls"},
        {nullptr, nullptr, '=', "="},       {nullptr, "x", ' ', " x"},
        {"x", nullptr, ':', "x:"},          {"", "", '-', "-"},
    };
    for (const row &r : rows) {
        char *joined = vx_strjoin_sepc(r.s1, r.s2, r.sep);
        ASSERT_NE(joined, nullptr);
        EXPECT_STREQ(joined, r.expected);
        free(joined);
    }
}

TEST(Libvx, StrlcpyTruncatesTerminatesAndReturnsTheSourceLength) {
    struct row {
        const char *src;
        size_t size;
        std::string dst;
    };
    // The size counts the terminator: size 5 leaves room for `hell` and the NUL, and the returned
    // 5 is not less than the size, which is how a caller detects truncation.
    const std::vector<row> rows = {
        {"hello", 10, "hello"}, {"hello", 6, "hello"}, {"hello", 5, "hell"},
        {"hello", 1, ""},       {"", 4, ""},
    };
    for (const row &r : rows) {
        char dst[16];
        memset(dst, '#', sizeof dst);
        EXPECT_EQ(vx_strlcpy(dst, r.src, r.size), strlen(r.src));
        EXPECT_EQ(std::string(dst), r.dst) << r.src << " size " << r.size;
        // For `hell` the terminator is at index 4 and index 5 must still hold the filler, so
        // padding the rest with NULs would fail too.
        EXPECT_EQ(dst[r.dst.size() + 1], '#') << "nothing written past the terminator";
    }
    char untouched[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(vx_strlcpy(untouched, "abc", 0), 3U);
    EXPECT_EQ(std::string(untouched, 4), "####") << "size 0 writes nothing";
}

TEST(Libvx, MemcpyIsAForwardByteCopy) {
    char dst[8] = "xxxxxxx";
    EXPECT_EQ(vx_memcpy(dst, "abc", 3), dst);
    EXPECT_EQ(std::string(dst), "abcxxxx");
    EXPECT_EQ(vx_memcpy(dst, "zzz", 0), dst);
    EXPECT_EQ(std::string(dst), "abcxxxx");
    EXPECT_EQ(vx_memcpy(dst, dst, 7), dst);
    // Overlapping forward: each copied byte is read after it was written.
    char overlap[8] = "ab-----";
    // Index 4 takes its byte from index 2, which already holds the new `a`, so the pair repeats; a
    // copy that kept the old source would give `abab---`.
    vx_memcpy(overlap + 2, overlap, 5);
    EXPECT_EQ(std::string(overlap), "abababa");
}

TEST(Libvx, MemmoveHandlesOverlapBothWays) {
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        char ours[64], theirs[64];
        for (size_t j = 0; j < sizeof ours; ++j)
            ours[j] = theirs[j] = static_cast<char>(rng());
        // Each value is at most 31, so the last byte touched is at index 61, inside the 64.
        // Comparing the whole arrays also catches a write outside the moved range.
        const size_t from = rng() % 32, to = rng() % 32, n = rng() % 32;
        EXPECT_EQ(vx_memmove(ours + to, ours + from, n), ours + to);
        memmove(theirs + to, theirs + from, n);
        ASSERT_EQ(memcmp(ours, theirs, sizeof ours), 0) << from << " " << to << " " << n;
    }
}

TEST(Libvx, MemsetAndBzero) {
    unsigned char block[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(vx_memset(block, 0x141, 4), block) << "c is converted to a byte";
    EXPECT_EQ(std::vector<unsigned char>(block, block + 6),
              (std::vector<unsigned char>{0x41, 0x41, 0x41, 0x41, 5, 6}));
    vx_bzero(block + 1, 3);
    EXPECT_EQ(std::vector<unsigned char>(block, block + 6),
              (std::vector<unsigned char>{0x41, 0, 0, 0, 5, 6}));
    vx_bzero(block, 0);
    EXPECT_EQ(block[0], 0x41);
}

TEST(Libvx, CallocZeroFillsAndRefusesOverflow) {
    auto *block = static_cast<unsigned char *>(vx_calloc(16, 4));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], 0) << i;
    free(block);
    // 2 * 2^63 is 2^64, which wraps to 0 in a 64-bit size_t: without a check, a tiny block could
    // be returned as if it were huge. 2^33 * 2^31 wraps the same way.
    EXPECT_EQ(vx_calloc(2, size_t{1} << 63), nullptr);
    EXPECT_EQ(vx_calloc(SIZE_MAX, 2), nullptr);
    EXPECT_EQ(vx_calloc(size_t{1} << 33, size_t{1} << 31), nullptr);
    // A zero count never reports an overflow: the result is what malloc(0) gives.
    void *empty = vx_calloc(0, SIZE_MAX);
    EXPECT_NE(empty, nullptr);
    free(empty);
    empty = vx_calloc(SIZE_MAX, 0);
    EXPECT_NE(empty, nullptr);
    free(empty);
}

TEST(Libvx, CharacterClassesAreAsciiOnly) {
    // The range goes beyond what the C library's functions accept, and a helper that narrowed its
    // argument to a byte would fail in it: -159 has the low byte of `a`.
    for (int c = -300; c <= 300; ++c) {
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        ASSERT_EQ(vx_isalpha(c), alpha ? 1 : 0) << c;
        ASSERT_EQ(vx_isdigit(c), digit ? 1 : 0) << c;
        ASSERT_EQ(vx_isalnum(c), alpha || digit ? 1 : 0) << c;
    }
    EXPECT_EQ(vx_isalpha(INT_MIN), 0);
    EXPECT_EQ(vx_isalnum(INT_MAX), 0);
}

TEST(Libvx, ItoaWritesTheDecimalForm) {
    std::vector<int> values = {0, 1, -1, 9, 10, -10, 12345, INT_MAX, INT_MIN, INT_MIN + 1};
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i)
        values.push_back(static_cast<int>(rng()));
    for (int v : values) {
        char *s = vx_itoa(v);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::string(s), std::to_string(v));
        free(s);
    }
    // Written as a subtraction because 2147483648 does not fit an int. The absolute value does not
    // fit either, so the conversion cannot simply negate the number.
    char *most_negative = vx_itoa(-2147483647 - 1);
    ASSERT_NE(most_negative, nullptr);
    EXPECT_STREQ(most_negative, "-2147483648");
    free(most_negative);
}

TEST(Libvx, MinMaxAndFree2) {
    EXPECT_EQ(max_int(3, -4), 3);
    EXPECT_EQ(min_int(3, -4), -4);
    EXPECT_EQ(max_int(INT_MIN, INT_MAX), INT_MAX);
    EXPECT_EQ(min_long(LONG_MIN, 0), LONG_MIN);
    EXPECT_EQ(max_long(LONG_MAX, -1), LONG_MAX);
    // Releases both (the leak checker of the sanitizer build sees it) and gives null.
    EXPECT_EQ(free2(malloc(10), malloc(20)), nullptr);
    EXPECT_EQ(free2(nullptr, malloc(1)), nullptr);
    EXPECT_EQ(free2(nullptr, nullptr), nullptr);
}

TEST(ScopeGuard, RunsAtScopeExitUnlessDismissed) {
    int runs = 0;
    {
        auto guard = vx_make_scope_guard([&] { ++runs; });
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 1);
    {
        auto guard = vx_make_scope_guard([&] { ++runs; });
        guard.dismiss();
    }
    EXPECT_EQ(runs, 1);
}

TEST(ScopeGuard, AMovedGuardRunsOnce) {
    int runs = 0;
    {
        auto first = vx_make_scope_guard([&] { ++runs; });
        { auto second = std::move(first); }
        // The inner block destroys the new owner first, so the count is 1 while `first` is still
        // in scope; a second run at the outer brace would make it 2.
        EXPECT_EQ(runs, 1) << "the new owner ran it";
    }
    EXPECT_EQ(runs, 1) << "the moved-from guard does nothing";
}

TEST(ScopeGuard, ReleasesOnAnEarlyReturn) {
    char *owned = nullptr;
    auto build = [&](bool fail) -> char * {
        char *block = vx_strdup("x");
        auto release = vx_make_scope_guard([&] {
            free(block);
            block = nullptr;
        });
        if (fail)
            return nullptr;
        // Without the dismissal the guard would free the block after the return value was copied,
        // and the caller would get a dangling pointer.
        release.dismiss();
        return block;
    };
    EXPECT_EQ(build(true), nullptr);
    owned = build(false);
    ASSERT_NE(owned, nullptr);
    EXPECT_STREQ(owned, "x");
    free(owned);
}

} // namespace
