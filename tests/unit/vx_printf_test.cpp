// Formatted output: the example table, failure paths, a differential test against snprintf,
// and the error report.
#include "capture.h"
#include "vx_errno.h"
#include "vx_printf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// The tests pass formats that a printf checker rightly calls wrong: that is what they test.
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#pragma GCC diagnostic ignored "-Wformat-overflow"
#pragma GCC diagnostic ignored "-Wformat-truncation"

// Every write call of this executable passes through here, so a test can count the calls,
// shorten them or make the n-th one fail. Standard I/O inside the C library does not use it.
namespace {
// The default state leaves writes alone. run() fills this in just before the call under test and
// puts the defaults back right after, so output made outside run() passes through unchanged and
// uncounted.
struct write_hook {
    bool active = false;
    // Counts attempts, not successes: the call that is made to fail is included.
    int calls = 0;
    int fail_at = 0;        // 1-based call that fails with EIO; 0 for none
    size_t max_literal = 0; // when not 0, writes longer than this are cut short
};
write_hook g_hook;
} // namespace

// With C linkage and the C library's signature, this definition is the one the executable's calls
// to write bind to. It does not look at fd, so while the hook is active a write to any descriptor
// is counted and can be failed or cut.
extern "C" ssize_t write(int fd, const void *buf, size_t count) {
    if (g_hook.active) {
        ++g_hook.calls;
        // The count is raised before this test, which makes fail_at 1-based and lets 0 match no
        // call. The chosen call returns before the kernel sees it, so none of its bytes appear.
        // Equality fails that one call alone: a caller that wrongly carried on would succeed again
        // and show up in the count.
        if (g_hook.calls == g_hook.fail_at) {
            errno = EIO;
            return -1;
        }
        // The lowered count reaches the kernel and comes back as the return value, so the caller
        // sees an ordinary short write: 12 bytes under a limit of 3 return 3.
        if (g_hook.max_literal != 0 && count > g_hook.max_literal)
            count = g_hook.max_literal;
    }
    // Goes to the kernel directly, since calling write here would re-enter this function without
    // end. syscall itself returns -1 and sets errno on failure.
    return syscall(SYS_write, fd, buf, count);
}

namespace {

// What one run() observed: the bytes that reached descriptor 1, the value the call returned, and
// the number of write attempts, a failing one included.
struct result {
    std::string out;
    int count;
    int writes;
};

// Captures descriptor 1 around the call with the hook armed. With the default arguments the hook
// just counts; fail_at picks a write to fail and max_literal caps the size of a single write.
result run(const std::function<int()> &call, int fail_at = 0, size_t max_literal = 0) {
    result r{};
    r.out = vxtest::capture_fd(1, [&] {
        // Armed inside the captured block, so that writes made while the capture is set up or
        // taken down do not count.
        g_hook = write_hook{true, 0, fail_at, max_literal};
        r.count = call();
        // Must be read before the reset on the next line, which sets the counter back to 0.
        r.writes = g_hook.calls;
        g_hook = write_hook{};
    });
    return r;
}

// One expected result. The call is stored as a closure because a variadic call cannot be kept as
// data: each row fixes its own argument count and types.
struct example {
    const char *label;
    std::function<int()> call;
    std::string out;
    int count;
};

// Takes an explicit length because building a string from a plain pointer stops at the first NUL,
// and "%c" with 0 must yield exactly that one byte.
std::string bytes(const char *s, size_t n) {
    return std::string(s, n);
}

// The rows are built on the first call and shared by reference afterwards. Many pin how precision,
// sign and width combine: for "%8.5d" with -37, precision 5 turns 37 into 00037, the sign makes it
// six characters, and two spaces fill the width of 8. A null text prints "(null)" when the
// precision leaves room for all six characters and nothing when it is smaller, as with "%.3s".
const std::vector<example> &worked_examples() {
    static const std::vector<example> rows = {
        {"%d 37", [] { return vx_printf("%d", 37); }, "37", 2},
        {"%5d 37", [] { return vx_printf("%5d", 37); }, "   37", 5},
        {"%-5d] 37", [] { return vx_printf("%-5d]", 37); }, "37   ]", 6},
        {"%05d 37", [] { return vx_printf("%05d", 37); }, "00037", 5},
        {"%05d -37", [] { return vx_printf("%05d", -37); }, "-0037", 5},
        {"%-05d] -37", [] { return vx_printf("%-05d]", -37); }, "-37  ]", 6},
        {"%+d 37", [] { return vx_printf("%+d", 37); }, "+37", 3},
        {"%+d -37", [] { return vx_printf("%+d", -37); }, "-37", 3},
        {"% d 37", [] { return vx_printf("% d", 37); }, " 37", 3},
        {"%+ d 37", [] { return vx_printf("%+ d", 37); }, "+37", 3},
        {"%+05d 37", [] { return vx_printf("%+05d", 37); }, "+0037", 5},
        {"% 05d 37", [] { return vx_printf("% 05d", 37); }, " 0037", 5},
        {"%.3d 7", [] { return vx_printf("%.3d", 7); }, "007", 3},
        {"%8.5d -37", [] { return vx_printf("%8.5d", -37); }, "  -00037", 8},
        {"%.0d 0", [] { return vx_printf("%.0d", 0); }, "", 0},
        {"%5.0d] 0", [] { return vx_printf("%5.0d]", 0); }, "     ]", 6},
        {"%+.0d 0", [] { return vx_printf("%+.0d", 0); }, "+", 1},
        {"%+5.0d] 0", [] { return vx_printf("%+5.0d]", 0); }, "    +]", 6},
        {"%d INT_MIN", [] { return vx_printf("%d", INT_MIN); }, "-2147483648", 11},
        {"%01d -5", [] { return vx_printf("%01d", -5); }, "-5", 2},
        {"%u -1", [] { return vx_printf("%u", -1); }, "4294967295", 10},
        {"%05u 37", [] { return vx_printf("%05u", 37); }, "00037", 5},
        {"%.4u 7", [] { return vx_printf("%.4u", 7); }, "0007", 4},
        {"%+ u 7", [] { return vx_printf("%+ u", 7); }, "7", 1},
        {"%.0u] 0", [] { return vx_printf("%.0u]", 0); }, "]", 1},
        {"%x 255", [] { return vx_printf("%x", 255); }, "ff", 2},
        {"%X 255", [] { return vx_printf("%X", 255); }, "FF", 2},
        {"%#x 255", [] { return vx_printf("%#x", 255); }, "0xff", 4},
        {"%#X 255", [] { return vx_printf("%#X", 255); }, "0XFF", 4},
        {"%#x 0", [] { return vx_printf("%#x", 0); }, "0", 1},
        {"%#8x 255", [] { return vx_printf("%#8x", 255); }, "    0xff", 8},
        {"%#08x 255", [] { return vx_printf("%#08x", 255); }, "0x0000ff", 8},
        {"%#.4x 255", [] { return vx_printf("%#.4x", 255); }, "0x00ff", 6},
        {"%-#8x] 255", [] { return vx_printf("%-#8x]", 255); }, "0xff    ]", 9},
        {"%08X 255", [] { return vx_printf("%08X", 255); }, "000000FF", 8},
        {"%c 65", [] { return vx_printf("%c", 65); }, "A", 1},
        {"%3c 65", [] { return vx_printf("%3c", 65); }, "  A", 3},
        {"%-3c] 65", [] { return vx_printf("%-3c]", 65); }, "A  ]", 4},
        {"%s hello", [] { return vx_printf("%s", "hello"); }, "hello", 5},
        {"%.2s hello", [] { return vx_printf("%.2s", "hello"); }, "he", 2},
        {"%7.2s] hello", [] { return vx_printf("%7.2s]", "hello"); }, "     he]", 8},
        {"%-7s] hi", [] { return vx_printf("%-7s]", "hi"); }, "hi     ]", 8},
        {"%s null", [] { return vx_printf("%s", static_cast<char *>(nullptr)); }, "(null)", 6},
        {"%.3s] null", [] { return vx_printf("%.3s]", static_cast<char *>(nullptr)); }, "]", 1},
        {"%.6s null", [] { return vx_printf("%.6s", static_cast<char *>(nullptr)); }, "(null)", 6},
        {"%8s null", [] { return vx_printf("%8s", static_cast<char *>(nullptr)); }, "  (null)", 8},
        {"%.*s -1 abc", [] { return vx_printf("%.*s", -1, "abc"); }, "abc", 3},
        {"%5.*s] -1 ab", [] { return vx_printf("%5.*s]", -1, "ab"); }, "   ab]", 6},
        {"%p 0x1234", [] { return vx_printf("%p", reinterpret_cast<void *>(uintptr_t{0x1234})); },
         "0x1234", 6},
        {"%p null", [] { return vx_printf("%p", nullptr); }, "(nil)", 5},
        {"%8p null", [] { return vx_printf("%8p", nullptr); }, "   (nil)", 8},
        {"%-8p] 0x1a", [] { return vx_printf("%-8p]", reinterpret_cast<void *>(uintptr_t{0x1a})); },
         "0x1a    ]", 9},
        {"%.20p 0x1a", [] { return vx_printf("%.20p", reinterpret_cast<void *>(uintptr_t{0x1a})); },
         "0x1a", 4},
        {"%05p 0x1a", [] { return vx_printf("%05p", reinterpret_cast<void *>(uintptr_t{0x1a})); },
         " 0x1a", 5},
        {"%%", [] { return vx_printf("%%"); }, "%", 1},
        {"%5%", [] { return vx_printf("%5%"); }, "%", 1},
        {"100%%", [] { return vx_printf("100%%"); }, "100%", 4},
        {"%*d 5 37", [] { return vx_printf("%*d", 5, 37); }, "   37", 5},
        {"%*d] -5 37", [] { return vx_printf("%*d]", -5, 37); }, "37   ]", 6},
        {"%.*d 3 7", [] { return vx_printf("%.*d", 3, 7); }, "007", 3},
        // Further cases. Unrecognised and cut-off directives write nothing and count nothing.
        {"%c 0", [] { return vx_printf("%c", 0); }, bytes("\0", 1), 1},
        {"%y", [] { return vx_printf("%y"); }, "", 0},
        {"%5y", [] { return vx_printf("%5y"); }, "", 0},
        {"%ld 37 leaves 37 unconsumed", [] { return vx_printf("%ld%d", 37, 5); }, "d37", 3},
        {"abc%", [] { return vx_printf("abc%"); }, "abc", 3},
        {"ab%-5", [] { return vx_printf("ab%-5"); }, "ab-5", 4},
        {"cut-off directive prints its own characters", [] { return vx_printf("%*%d|%*", 3, 4); },
         "%d|*", 4},
        {"empty format", [] { return vx_printf(""); }, "", 0},
        {"largest width accepted", [] { return vx_printf("%2147483647y"); }, "", 0},
        {"largest precision accepted", [] { return vx_printf("%.2147483647s", "abc"); }, "abc", 3},
        {"precision bounds an unterminated text",
         [] {
             // Three characters and no terminator: the formatter has to stop at the precision of
             // 3, since looking for a NUL beyond it would read past the array.
             static const char no_nul[3] = {'x', 'y', 'z'};
             return vx_printf("%.3s|", no_nul);
         },
         "xyz|", 4},
        {"precision zeros then digits", [] { return vx_printf("%-10.5X|%10.3u|", 0xabcU, 5U); },
         "00ABC     |       005|", 22},
        {"negative star precision on d keeps the zero flag cleared",
         [] { return vx_printf("%05.*d", -1, 42); }, "   42", 5},
        {"repeated flags", [] { return vx_printf("%--++  005d|", 3); }, "+3   |", 6},
    };
    return rows;
}

// Bytes and count are checked separately, because a formatter could print the right text and still
// return a wrong total. EXPECT keeps going after a mismatch, so one run reports all the differing
// rows by label.
TEST(VxPrintf, WorkedExamplesWriteTheExactBytesAndCount) {
    for (const example &row : worked_examples()) {
        const result r = run(row.call);
        EXPECT_EQ(r.out, row.out) << row.label;
        EXPECT_EQ(r.count, row.count) << row.label;
    }
}

// Uses descriptor 2, where run() captures 1, so output sent to standard output by mistake would
// leave the captured text empty.
TEST(VxPrintf, DprintfWritesToTheGivenDescriptor) {
    int count = 0;
    const std::string err = vxtest::capture_fd(2, [&] { count = vx_dprintf(2, "x=%d", 42); });
    EXPECT_EQ(err, "x=42");
    EXPECT_EQ(count, 4);
}

// Widths and precisions are accepted up to INT_MAX, 2147483647; one more is refused. A star width
// of INT_MIN is refused too: a negative width means left-justify to its absolute value, and
// 2147483648 does not fit an int. Refusal does not undo earlier output, which is why "ab" remains
// in one row. In the last rows the precision itself is valid, but INT_MAX digits plus a sign or a
// "0x" prefix exceed what the return value can hold.
TEST(VxPrintf, RejectedWidthsAndPrecisionsReturnMinusOne) {
    const std::vector<example> rows = {
        {"width one above the largest", [] { return vx_printf("%2147483648d", 1); }, "", -1},
        {"precision one above the largest", [] { return vx_printf("%.2147483648s", "a"); }, "", -1},
        {"star width INT_MIN", [] { return vx_printf("%*d", INT_MIN, 37); }, "", -1},
        {"text before the directive stays written", [] { return vx_printf("ab%2147483648d", 1); },
         "ab", -1},
        {"many digits", [] { return vx_printf("%99999999999999999999d", 1); }, "", -1},
        {"width rejected even on percent", [] { return vx_printf("x%2147483648%"); }, "x", -1},
        {"null format", [] { return vx_printf(nullptr); }, "", -1},
        // Beyond what an int can count: refused before anything of it is printed.
        {"conversion longer than INT_MAX", [] { return vx_printf("a%+.2147483647d", 1); }, "a", -1},
        {"hex prefix past INT_MAX", [] { return vx_printf("%#.2147483647x", 1U); }, "", -1},
    };
    for (const example &row : rows) {
        const result r = run(row.call);
        EXPECT_EQ(r.out, row.out) << row.label;
        EXPECT_EQ(r.count, -1) << row.label;
    }
}

// Pins the exact number of write calls. "%4d" with 5 takes five: the empty literal run, three
// spaces and the digit. "%#6x" with 255 also takes five: the empty run, two spaces, the prefix and
// the digits. Merging pieces into a buffer would change these numbers even though the output
// stayed the same.
TEST(VxPrintf, UnbufferedOneWritePerPieceAndPerPaddingCharacter) {
    struct row {
        const char *label;
        std::function<int()> call;
        int writes;
    };
    const std::vector<row> rows = {
        {"empty format: no write", [] { return vx_printf(""); }, 0},
        // The empty literal run ahead of a leading "%" is still one write call.
        {"leading directive", [] { return vx_printf("%d", 5); }, 2},
        {"literal only", [] { return vx_printf("hello"); }, 1},
        {"each padding space", [] { return vx_printf("%4d", 5); }, 5},
        {"prefix, sign and zeros", [] { return vx_printf("%+.3d", 5); }, 5},
        {"negative with zeros", [] { return vx_printf("%.3d", -5); }, 5},
        {"hex prefix and fill", [] { return vx_printf("%#6x", 255); }, 5},
        {"two directives", [] { return vx_printf("%s%s", "a", "b"); }, 4},
        {"unrecognised writes nothing", [] { return vx_printf("%5y"); }, 1},
    };
    for (const row &r : rows)
        EXPECT_EQ(run(r.call).writes, r.writes) << r.label;
}

// The first, unhindered run supplies both the number of writes to try and the reference output for
// the prefix check.
TEST(VxPrintf, AFailedWriteAnywhereEndsTheCallWithMinusOne) {
    // For each format, fail the k-th write for every k: the call returns -1 and what was
    // written before stays written, which is a prefix of the full output.
    const std::vector<std::function<int()>> calls = {
        [] {
            // Mixes literals, padding on both sides, signs, precision zeros, a hex prefix and a
            // null text, so that the failing write lands in turn on different kinds of piece.
            return vx_printf("a%+8.3d|%-6s|%#08x|%5c|%p|%u|%%|%s", -5, "hi", 255, 'z',
                             reinterpret_cast<void *>(uintptr_t{0xbeef}), 12U, nullptr);
        },
        [] { return vx_printf("%05d %-4X %8p %.0s", -42, 10U, nullptr, "gone"); },
    };
    for (const auto &call : calls) {
        const result full = run(call);
        // Without this, a call that failed before writing anything would give the loop below no
        // rounds and the test would pass without checking a thing.
        ASSERT_GT(full.count, 0);
        // Stops at full.writes because a larger k would never be reached: the call would then
        // succeed and the expected -1 would be wrong.
        for (int k = 1; k <= full.writes; ++k) {
            const result r = run(call, k);
            EXPECT_EQ(r.count, -1) << "failing write " << k;
            EXPECT_EQ(r.writes, k) << "no write after the failing one";
            // Compares the partial output with the same length taken from the start of the full
            // output. Text longer than the full output also fails, since the lengths then differ.
            EXPECT_EQ(full.out.compare(0, r.out.size(), r.out), 0) << "failing write " << k;
        }
    }
}

// With a limit of 3, the 12 bytes of "hello, world" need four writes. The returned 26 is 12 + 1 +
// 13, so continued pieces must add up to the full length with nothing lost or counted twice.
TEST(VxPrintf, ShortWritesOfLiteralTextAreContinued) {
    const result r = run([] { return vx_printf("hello, world%d and the rest", 7); }, 0, 3);
    EXPECT_EQ(r.out, "hello, world7 and the rest");
    EXPECT_EQ(r.count, 26);
}

// Exercises errors that come from the kernel with the hook inactive: /dev/full opens normally but
// refuses data as if the disk were full, and -1 is not a valid descriptor.
TEST(VxPrintf, WriteErrorsOfTheDescriptorAreReported) {
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(vx_dprintf(full, "abc"), -1);
    EXPECT_EQ(vx_dprintf(full, "%d", 1), -1);
    EXPECT_EQ(vx_dprintf(full, ""), 0); // nothing to write, so nothing fails
    close(full);
    EXPECT_EQ(vx_dprintf(-1, "x"), -1);
}

// Maps `size` bytes of 'a' using one small physical chunk mapped again and again.
struct repeated_text {
    // Stays null when the memory could not be set up. A constructor has no return value, so the
    // user has to check this before reading.
    char *base = nullptr;
    // The mapped length, which is the requested one rounded up to whole chunks.
    size_t size = 0;
    // Fills one chunk of an in-memory file, reserves an address range of the full size, then lays
    // views of that same chunk side by side over it. The text looks contiguous to a reader while
    // the data behind it stays at one chunk.
    explicit repeated_text(size_t want) {
        // 2 MiB, a multiple of the page size, as the fixed mapping addresses below require.
        constexpr size_t chunk = size_t{2} << 20;
        // Rounds up so that whole chunks cover the request: 3 MiB becomes 4 MiB, while 1100 MiB is
        // already 550 chunks and stays as it is.
        size = (want + chunk - 1) / chunk * chunk;
        const int fd = memfd_create("vx_printf_test", 0);
        if (fd < 0)
            return;
        std::string fill(chunk, 'a');
        // The file gets its size first and its contents second. A short write counts as failure,
        // because the rest of the chunk would hold zero bytes, which end a text early.
        if (ftruncate(fd, chunk) != 0 || pwrite(fd, fill.data(), chunk, 0) != ssize_t(chunk)) {
            close(fd);
            return;
        }
        // Reserves the whole range without access rights. MAP_FIXED replaces whatever lies at its
        // address, so the views must land inside a range already owned here or they could
        // overwrite unrelated mappings.
        void *area = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area != MAP_FAILED) {
            base = static_cast<char *>(area);
            // The file offset is 0 in every round, so each step shows the same chunk again at the
            // next address.
            for (size_t off = 0; off < size; off += chunk)
                if (mmap(base + off, chunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED)
                    base = nullptr;
        }
        // The mappings keep the in-memory file alive, so the descriptor is not needed after this
        // point.
        close(fd);
    }
    // A single munmap is enough, because the views lie inside the one reserved range and size
    // covers all of it.
    ~repeated_text() {
        if (base != nullptr)
            munmap(base, size);
    }
};

// Checks the running total across directives: each piece fits an int by itself, and only the sum
// can go over.
TEST(VxPrintf, ACountPastIntMaxIsRefusedAfterTheOutput) {
    // 1100 MiB is 1153433600 bytes, more than the longest piece read below, 1147483648. Raising a
    // precision past the mapped size would read beyond the mapping.
    const repeated_text text(size_t{1100} << 20);
    ASSERT_NE(text.base, nullptr);
    // /dev/null discards the data, so gigabytes of output need no storage.
    const int devnull = open("/dev/null", O_WRONLY);
    ASSERT_GE(devnull, 0);
    const int half = 1000000000;
    // 1000000000 + 1147483647 is exactly INT_MAX, the largest total that can still be returned.
    // One character more, in the next check, gives -1.
    EXPECT_EQ(vx_dprintf(devnull, "%.*s%.*s", half, text.base, INT_MAX - half, text.base), INT_MAX);
    EXPECT_EQ(vx_dprintf(devnull, "%.*s%.*s", half, text.base, INT_MAX - half + 1, text.base), -1);
    // The two texts add up to INT_MAX - 1 and the literal "ab" takes the total to INT_MAX + 1, so
    // literal text has to be checked against the limit as well as conversions.
    EXPECT_EQ(vx_dprintf(devnull, "%.*s%.*sab", half, text.base, INT_MAX - 1 - half, text.base),
              -1);
    close(devnull);
}

// Random directives compared with the C library. Skipped, because C leaves them undefined:
// "#" other than with x/X, "0" with c/s, a precision with c, "+"/" " other than with d/i. And
// one deliberate difference: a negative "*" precision does not bring the "0" flag back here.
TEST(VxPrintf, AgreesWithSnprintfOnWellDefinedDirectives) {
    // A fixed seed makes the sequence of cases the same on each run, so a reported failure can be
    // reproduced.
    std::mt19937 rng(20240611);
    // The length, 7, is repeated in the pick(7) that indexes this string; change both together.
    const std::string conversions = "diuxXcs";
    const std::vector<std::string> texts = {"", "a", "hello", "with space", "0123456789abcdef"};
    // Values where errors tend to sit: zero, both signs, and the two ends of int, where INT_MIN
    // has no positive counterpart.
    const std::vector<int> ints = {0, 1, -1, 7, 42, -42, 255, 65, INT_MAX, INT_MIN, 1000000};
    // Gives a value from 0 to n - 1; n must be positive.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int iteration = 0; iteration < 20000; ++iteration) {
        const char conv = conversions[static_cast<size_t>(pick(7))];
        const bool is_di = conv == 'd' || conv == 'i';
        const bool is_hex = conv == 'x' || conv == 'X';
        const bool is_cs = conv == 'c' || conv == 's';
        // The brackets make leading and trailing padding visible in a failure message.
        std::string fmt = "[%";
        bool zero_flag = false;
        // Considers each flag once and keeps it in about one case of three, before the exclusions
        // below drop the undefined pairings.
        for (char flag : std::string("#+ -0")) {
            if (pick(3) != 0)
                continue;
            if ((flag == '#' && !is_hex) || (flag == '0' && is_cs) ||
                ((flag == '+' || flag == ' ') && !is_di))
                continue;
            fmt += flag;
            zero_flag = zero_flag || flag == '0';
        }
        // An empty optional means the format holds no "*", so no argument may be passed for it.
        std::optional<int> star_width, star_precision;
        switch (pick(3)) {
        case 0:
            // Starts at 1 because a leading 0 would be read as the flag, not as a width.
            fmt += std::to_string(1 + pick(30));
            break;
        case 1:
            fmt += '*';
            // From -30 to 30: a negative star width asks for left-justification to its absolute
            // value.
            star_width = pick(61) - 30;
            break;
        default:
            break;
        }
        if (conv != 'c') {
            switch (pick(4)) {
            case 0:
                // A lone "." means a precision of zero, so "%.d" with 0 prints no digits.
                fmt += '.';
                break;
            case 1:
                fmt += '.' + std::to_string(pick(31));
                break;
            case 2:
                fmt += ".*";
                star_precision = pick(41) - 10;
                // Avoids the deliberate difference by flipping the sign: with the zero flag set,
                // -4 becomes 4. Without the flag, negative values remain and must act as if no
                // precision were given.
                if (zero_flag && *star_precision < 0)
                    star_precision = -*star_precision;
                break;
            default:
                break;
            }
        }
        fmt += conv;
        fmt += ']';

        // Half of the values come from the list of special ones and half from the full range of
        // the generator.
        const int int_value =
            pick(2) == 0 ? ints[static_cast<size_t>(pick(int(ints.size())))] : int(rng());
        // The unsigned conversions get an argument of the matching type: -1 becomes 4294967295.
        const unsigned uint_value = static_cast<unsigned>(int_value);
        // One time in ten a NUL, otherwise a printable character from 32 to 126.
        const int char_value = pick(10) == 0 ? 0 : 32 + pick(95);
        const char *text = texts[static_cast<size_t>(pick(int(texts.size())))].c_str();

        // Hands the same format and arguments to both formatters, with snprintf as the reference.
        // The assertions on n make sure the reference succeeded and was not truncated, since a cut
        // text would be a wrong expectation.
        auto check = [&](auto... args) {
            char expected[512];
            const int n = snprintf(expected, sizeof expected, fmt.c_str(), args...);
            ASSERT_GE(n, 0);
            ASSERT_LT(n, int(sizeof expected));
            const result r = run([&] { return vx_printf(fmt.c_str(), args...); });
            // Built from the length n because a converted NUL character may sit in the middle of
            // the text.
            ASSERT_EQ(r.out, std::string(expected, size_t(n))) << fmt;
            ASSERT_EQ(r.count, n) << fmt;
        };
        // Star arguments come before the value, width ahead of precision, in the order in which
        // the format consumes them. A missing or extra one would shift all that follow.
        auto with_stars = [&](auto value) {
            if (star_width && star_precision)
                check(*star_width, *star_precision, value);
            else if (star_width)
                check(*star_width, value);
            else if (star_precision)
                check(*star_precision, value);
            else
                check(value);
        };
        if (is_di)
            with_stars(int_value);
        else if (conv == 'c')
            with_stars(char_value);
        else if (conv == 's')
            with_stars(text);
        else
            with_stars(uint_value);
        // A fatal assertion inside the lambda returns from the lambda alone, so the loop has to be
        // stopped here or one fault could be reported thousands of times.
        if (HasFatalFailure())
            return;
    }
}

// The code to set, the description to pass, and the exact text expected on descriptor 2.
struct perror_row {
    const char *label;
    t_errno code;
    const char *description;
    std::string out;
};

// A null and an empty description both drop the "name: " part. The report must return the code it
// found and leave it set, so that a caller can still act on it.
TEST(VxPerror, ReportsTheCurrentCodeAndLeavesIt) {
    const std::vector<perror_row> rows = {
        {"null description", VX_ENOMEM, nullptr, "Cannot allocate memory\n"},
        {"empty description", VX_ENOMEM, "", "Cannot allocate memory\n"},
        {"quote message", VX_EUNCLOSED_SMPL_QUOTE, "vandrilox",
         "vandrilox: unexpected EOF while looking for matching `''\n"},
        {"success", VX_ESUCCESS, "x", "x: Success\n"},
        {"out of range", static_cast<t_errno>(12), "d", "d: Invalid error code\n"},
        {"description is text, not a format", VX_EINVAL, "%s%d%n", "%s%d%n: Invalid argument\n"},
    };
    // vx_errno sets a code and returns the previous one, which is put back at the end so that this
    // test does not affect later ones.
    const t_errno saved = vx_errno(VX_ESUCCESS);
    for (const perror_row &row : rows) {
        vx_errno(row.code);
        t_errno returned = VX_ESUCCESS;
        const std::string err =
            vxtest::capture_fd(2, [&] { returned = vx_perror(row.description); });
        EXPECT_EQ(err, row.out) << row.label;
        EXPECT_EQ(returned, row.code) << row.label;
        EXPECT_EQ(vx_errno_get(), row.code) << row.label;
    }
    vx_errno(saved);
}

// For VX_EERRNO the text comes from errno. The expected output is taken from perror itself, so the
// test does not depend on the wording of the system's messages.
TEST(VxPerror, SystemCauseGoesThroughPerror) {
    const t_errno saved = vx_errno(VX_EERRNO);
    // The cast gives both list elements the same type; with a bare nullptr the element type could
    // not be deduced.
    for (const char *description : {"open", static_cast<const char *>(nullptr)}) {
        std::string expected;
        errno = ENOENT;
        expected = vxtest::capture_fd(2, [&] { perror(description); });
        // Set again because the first capture and perror may have changed errno, and both reports
        // must describe the same error.
        errno = ENOENT;
        t_errno returned = VX_ESUCCESS;
        const std::string err = vxtest::capture_fd(2, [&] { returned = vx_perror(description); });
        EXPECT_EQ(err, expected);
        EXPECT_EQ(returned, VX_EERRNO);
    }
    // One call does two jobs: it restores the saved code and shows that the code was still
    // VX_EERRNO after both reports.
    EXPECT_EQ(vx_errno(saved), VX_EERRNO);
}

// While a script runs, every message names the place: the one formatter puts it after the
// prefix, for vx_error and for vx_perror's report alike; without a name nothing changes.
TEST(VxError, LocationComesAfterThePrefixWhileAScriptRuns) {
    // The location stays in force until it is set again, so the test clears it before checking the
    // plain form and once more at the end.
    vx_error_where(nullptr, 0);
    EXPECT_EQ(vxtest::capture_fd(2, [] { vx_error("%s: command not found\n", "x"); }),
              "vandrilox: x: command not found\n");
    vx_error_where("dir/s.vx", 12);
    EXPECT_EQ(vxtest::capture_fd(2, [] { vx_error("%s: command not found\n", "x"); }),
              "vandrilox: dir/s.vx: line 12: x: command not found\n");
    // A name is text, never a format.
    vx_error_where("%s%n", 3);
    EXPECT_EQ(vxtest::capture_fd(2, [] { vx_error("cd: HOME not set\n"); }),
              "vandrilox: %s%n: line 3: cd: HOME not set\n");
    vx_error_where(nullptr, 0);
}

// Puts first both name and text, then the text alone, at 5000 characters, so that a cut in either
// part shows up as a mismatch.
TEST(VxError, ALongNameOrTextIsWrittenWhole) {
    const std::string name(5000, 'n');
    const std::string text(5000, 't');
    vx_error_where(name.c_str(), 7);
    EXPECT_EQ(vxtest::capture_fd(2, [&] { vx_error("%s\n", text.c_str()); }),
              "vandrilox: " + name + ": line 7: " + text + "\n");
    vx_error_where("s", 8);
    EXPECT_EQ(vxtest::capture_fd(2, [&] { vx_error("%s\n", text.c_str()); }),
              "vandrilox: s: line 8: " + text + "\n");
    vx_error_where(nullptr, 0);
}

// With a location set, the program name appears once, at the front: a description of "vandrilox"
// disappears, "vandrilox: export" shrinks to "export", and "pwd" is kept whole. A null description
// must not lead to a doubled prefix either.
TEST(VxPerror, ALocatedReportIsAMessageWithoutASecondPrefix) {
    const std::vector<perror_row> rows = {
        {"quote message", VX_EUNCLOSED_SMPL_QUOTE, "vandrilox",
         "vandrilox: -c: line 2: unexpected EOF while looking for matching `''\n"},
        {"prefixed description", VX_ENOMEM, "vandrilox: export",
         "vandrilox: -c: line 2: export: Cannot allocate memory\n"},
        {"message with its own prefix", VX_EMALFORMED_REDIRECTION, nullptr,
         "vandrilox: -c: line 2: malformed redirection (perhaps a \t missing filename)\n"},
        {"description without a prefix", VX_EINVAL, "pwd",
         "vandrilox: -c: line 2: pwd: Invalid argument\n"},
    };
    const t_errno saved = vx_errno(VX_ESUCCESS);
    vx_error_where("-c", 2);
    for (const perror_row &row : rows) {
        vx_errno(row.code);
        const std::string err = vxtest::capture_fd(2, [&] { (void)vx_perror(row.description); });
        EXPECT_EQ(err, row.out) << row.label;
        EXPECT_EQ(vx_errno_get(), row.code) << row.label;
    }
    // For a system cause the description is kept and the text for errno follows it. errno is
    // expected to be unchanged afterwards, although writing the report involves further calls.
    vx_errno(VX_EERRNO);
    errno = ENOENT;
    EXPECT_EQ(
        vxtest::capture_fd(2, [] { (void)vx_perror("pwd: failed to get current directory"); }),
        "vandrilox: -c: line 2: pwd: failed to get current directory: " +
            std::string(strerror(ENOENT)) + "\n");
    EXPECT_EQ(errno, ENOENT);
    // Both the location and the error code are shared between tests, so both are put back.
    vx_error_where(nullptr, 0);
    vx_errno(saved);
}

} // namespace
