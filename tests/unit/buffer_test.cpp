// Growable buffer: capacity sequence, the zero tail invariant, pushes, and failed growth.
#include "buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A failed allocation must come back as null here, also under AddressSanitizer.
extern "C" const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

// The invariant every operation keeps: length below capacity, zero from length to the end.
::testing::AssertionResult well_formed(const t_buffer *buf) {
    if (buf == nullptr)
        return ::testing::AssertionFailure() << "null buffer";
    if (buf->length >= buf->capacity)
        return ::testing::AssertionFailure()
               << "length " << buf->length << " not below capacity " << buf->capacity;
    for (size_t i = buf->length; i < buf->capacity; ++i)
        if (buf->buffer[i] != '\0')
            return ::testing::AssertionFailure() << "byte " << i << " beyond length is not zero";
    return ::testing::AssertionSuccess();
}

// The sequence as the growth rule defines it: times 1.5 in double, truncated.
std::vector<size_t> capacity_sequence(size_t count) {
    std::vector<size_t> seq{64};
    while (seq.size() < count)
        seq.push_back(static_cast<size_t>(static_cast<double>(seq.back()) * 1.5));
    return seq;
}

// Smallest capacity of the sequence that is at least `needed`.
size_t capacity_for(size_t needed) {
    for (size_t c : capacity_sequence(80))
        if (c >= needed)
            return c;
    return 0;
}

TEST(Buffer, NewIsEmptyWithCapacity64AndZeroFilled) {
    t_buffer *buf = vx_buffer_new();
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->length, 0U);
    EXPECT_EQ(buf->capacity, 64U);
    EXPECT_TRUE(well_formed(buf));
    EXPECT_STREQ(buf->buffer, "");
    vx_buffer_free(buf);
}

TEST(Buffer, GrowFollowsTheOneAndAHalfSequenceAndKeepsTheContent) {
    const std::vector<size_t> expected_start = {64,  96,   144,  216,  324, 486,
                                                729, 1093, 1639, 2458, 3687};
    const std::vector<size_t> computed = capacity_sequence(30);
    ASSERT_TRUE(std::equal(expected_start.begin(), expected_start.end(), computed.begin()));
    t_buffer *buf = vx_buffer_new();
    ASSERT_NE(buf, nullptr);
    buf = vx_buffer_push_buf(buf, "kept\0bytes", 10);
    ASSERT_NE(buf, nullptr);
    for (size_t i = 1; i < computed.size(); ++i) {
        t_buffer *same = vx_buffer_grow(buf);
        ASSERT_EQ(same, buf) << "grow returns the same record";
        EXPECT_EQ(buf->capacity, computed[i]);
        EXPECT_EQ(buf->length, 10U);
        EXPECT_EQ(std::string(buf->buffer, 10), std::string("kept\0bytes", 10));
        EXPECT_TRUE(well_formed(buf));
    }
    vx_buffer_free(buf);
}

TEST(Buffer, PushcharGrowsOnlyWhenTheTerminatorWouldNotFit) {
    t_buffer *buf = vx_buffer_new();
    ASSERT_NE(buf, nullptr);
    for (int i = 0; i < 63; ++i)
        buf = vx_buffer_pushchar(buf, static_cast<char>('a' + i % 26));
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->capacity, 64U);
    EXPECT_TRUE(well_formed(buf));
    buf = vx_buffer_pushchar(buf, '!');
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->capacity, 96U);
    EXPECT_EQ(buf->length, 64U);
    EXPECT_EQ(strlen(buf->buffer), 64U);
    EXPECT_EQ(buf->buffer[63], '!');
    EXPECT_TRUE(well_formed(buf));
    vx_buffer_free(buf);
}

TEST(Buffer, ManyPushcharsKeepTheInvariantAndTheSmallestFittingCapacity) {
    t_buffer *buf = vx_buffer_new();
    ASSERT_NE(buf, nullptr);
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const char c = static_cast<char>(i % 251); // NUL bytes included
        buf = vx_buffer_pushchar(buf, c);
        ASSERT_NE(buf, nullptr);
        expected += c;
        ASSERT_EQ(buf->length, expected.size());
        ASSERT_EQ(buf->capacity, capacity_for(buf->length + 1));
        if (i % 997 == 0) {
            ASSERT_TRUE(well_formed(buf));
        }
    }
    EXPECT_TRUE(well_formed(buf));
    EXPECT_EQ(std::string(buf->buffer, buf->length), expected);
    vx_buffer_free(buf);
}

TEST(Buffer, PushBufCopiesExactlyNBytesAndTerminates) {
    struct row {
        const char *label;
        size_t before; // bytes pushed first
        size_t n;
        size_t capacity;
    };
    const std::vector<row> rows = {
        {"fits exactly with its terminator", 0, 63, 64},
        {"one more byte grows once", 0, 64, 96},
        {"several growth steps in one call", 10, 1000, 1093},
        {"large push", 3, 100000, capacity_for(100004)},
        {"onto a grown buffer", 100, 40, 144},
    };
    for (const row &r : rows) {
        t_buffer *buf = vx_buffer_new();
        ASSERT_NE(buf, nullptr);
        std::string expected(r.before, 'p');
        buf = vx_buffer_push_buf(buf, expected.data(), r.before);
        std::string chunk(r.n, '\0');
        for (size_t i = 0; i < r.n; ++i)
            chunk[i] = static_cast<char>((i * 7) % 256);
        buf = vx_buffer_push_buf(buf, chunk.data(), r.n);
        ASSERT_NE(buf, nullptr) << r.label;
        expected += chunk;
        EXPECT_EQ(buf->length, expected.size()) << r.label;
        EXPECT_EQ(buf->capacity, r.capacity) << r.label;
        EXPECT_EQ(std::string(buf->buffer, buf->length), expected) << r.label;
        EXPECT_TRUE(well_formed(buf)) << r.label;
        vx_buffer_free(buf);
    }
}

TEST(Buffer, PushBufOfNothingOnlyTerminates) {
    t_buffer *buf = vx_buffer_new();
    ASSERT_NE(buf, nullptr);
    buf = vx_buffer_push_buf(buf, "abc", 3);
    ASSERT_NE(buf, nullptr);
    const t_buffer before = *buf;
    t_buffer *same = vx_buffer_push_buf(buf, nullptr, 0);
    ASSERT_EQ(same, buf);
    EXPECT_EQ(buf->length, before.length);
    EXPECT_EQ(buf->capacity, before.capacity);
    EXPECT_EQ(buf->buffer, before.buffer);
    EXPECT_STREQ(buf->buffer, "abc");
    vx_buffer_free(buf);
}

TEST(Buffer, NullIsAcceptedEverywhere) {
    EXPECT_EQ(vx_buffer_grow(nullptr), nullptr);
    EXPECT_EQ(vx_buffer_pushchar(nullptr, 'x'), nullptr);
    EXPECT_EQ(vx_buffer_push_buf(nullptr, "x", 1), nullptr);
    EXPECT_EQ(vx_buffer_to_charptr(nullptr), nullptr);
    vx_buffer_free(nullptr);
}

TEST(Buffer, ToCharptrHandsOverTheBlock) {
    t_buffer *buf = vx_buffer_new();
    ASSERT_NE(buf, nullptr);
    buf = vx_buffer_push_buf(buf, "hello", 5);
    buf = vx_buffer_pushchar(buf, '!');
    ASSERT_NE(buf, nullptr);
    char *block = vx_buffer_to_charptr(buf);
    EXPECT_STREQ(block, "hello!");
    free(block);
}

// A push that cannot get its memory releases the buffer and returns null (the leak checker
// of the sanitizer build sees the release).
TEST(Buffer, AFailedGrowthReleasesTheBuffer) {
    const char byte = 'z';
    const std::vector<size_t> impossible = {
        SIZE_MAX - 10,                // length + n + 1 overflows
        SIZE_MAX - (size_t{1} << 62), // the capacity sequence passes what size_t holds
        size_t{1} << 61,              // a capacity no allocator grants
    };
    for (size_t n : impossible) {
        t_buffer *buf = vx_buffer_new();
        ASSERT_NE(buf, nullptr);
        buf = vx_buffer_push_buf(buf, "abc", 3);
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(vx_buffer_push_buf(buf, &byte, n), nullptr) << n;
    }
}

} // namespace

namespace {

// Near the top of size_t the next capacity is not representable: growth is refused (and the
// record released) instead of converting an out-of-range double back to size_t.
TEST(Buffer, GrowthPastWhatSizeTHoldsIsRefused) {
    for (size_t capacity : {SIZE_MAX / 2 + 1, SIZE_MAX / 3 * 2, SIZE_MAX - 1}) {
        auto *buf = static_cast<t_buffer *>(malloc(sizeof(t_buffer)));
        ASSERT_NE(buf, nullptr);
        buf->buffer = static_cast<char *>(calloc(64, 1));
        ASSERT_NE(buf->buffer, nullptr);
        buf->length = 3;
        buf->capacity = capacity; // only the refusal path may look at it
        EXPECT_EQ(vx_buffer_grow(buf), nullptr) << capacity;
    }
}

} // namespace
