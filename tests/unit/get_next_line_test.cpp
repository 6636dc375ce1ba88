// Line reader: lines in order, one byte per read, nothing read past the line, failures.
#include "capture.h"
#include "get_next_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

// Every read call of this executable passes through here, so a test can see the sizes asked
// for and make the n-th read on a descriptor fail.
namespace {
struct read_hook {
    int fd = -1;              // the descriptor watched; -1 for none
    long calls = 0;           // read calls on it
    long larger_than_one = 0; // of which asked for more than one byte
    long fail_at = 0;         // 1-based call that fails with EIO; 0 for none
};
read_hook g_hook;
// Another reader of a descriptor: just before the 1-based read call `at` on fd, it takes up
// to `bytes` bytes, kept in stolen with the number of bytes fd's reads had given before them.
struct steal_hook {
    int fd = -1;
    long at = 0;
    size_t bytes = 0;
    long calls = 0;
    size_t given = 0;
    std::string stolen;
    size_t stolen_after = 0;
};
steal_hook g_steal;
} // namespace

extern "C" ssize_t read(int fd, void *buf, size_t count) {
    if (g_hook.fd >= 0 && fd == g_hook.fd) {
        ++g_hook.calls;
        if (count > 1)
            ++g_hook.larger_than_one;
        if (g_hook.calls == g_hook.fail_at) {
            errno = EIO;
            return -1;
        }
    }
    if (g_steal.fd >= 0 && fd == g_steal.fd) {
        if (++g_steal.calls == g_steal.at) {
            std::string taken(g_steal.bytes, '\0');
            const long n = syscall(SYS_read, fd, taken.data(), taken.size());
            g_steal.stolen = taken.substr(0, n > 0 ? static_cast<size_t>(n) : 0);
            g_steal.stolen_after = g_steal.given;
        }
        const long n = syscall(SYS_read, fd, buf, count);
        if (n > 0)
            g_steal.given += static_cast<size_t>(n);
        return n;
    }
    return syscall(SYS_read, fd, buf, count);
}

namespace {

// Takes the returned block, which holds `expected_len` bytes and a NUL, into a string.
std::string take(char *line, size_t expected_len) {
    std::string s(line, expected_len);
    EXPECT_EQ(line[expected_len], '\0');
    free(line);
    return s;
}

std::string take(char *line) {
    return take(line, strlen(line));
}

// Runs fn with a pipe's read end as `fd`, the pipe holding `input` and then closed.
void with_pipe(const std::string &input, const std::function<void(int)> &fn) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_LT(input.size(), size_t{60000}); // must fit in the pipe without a reader
    ASSERT_EQ(write(fds[1], input.data(), input.size()), ssize_t(input.size()));
    close(fds[1]);
    fn(fds[0]);
    close(fds[0]);
}

struct lines_row {
    const char *label;
    std::string input;
    std::vector<std::string> lines;
};

const std::vector<lines_row> &line_rows() {
    static const std::vector<lines_row> rows = {
        {"last line without newline", "ab\ncd", {"ab\n", "cd"}},
        {"two newlines", "\n\n", {"\n", "\n"}},
        {"empty input", "", {}},
        {"one line", "hello world\n", {"hello world\n"}},
        {"invalid UTF-8 and CR", "\xff\xfe\r\n\x80", {"\xff\xfe\r\n", "\x80"}},
    };
    return rows;
}

TEST(GetNextLine, ReturnsTheLinesInOrderThenNull) {
    for (const lines_row &row : line_rows()) {
        with_pipe(row.input, [&](int fd) {
            for (const std::string &expected : row.lines) {
                char *line = get_next_line(fd);
                ASSERT_NE(line, nullptr) << row.label;
                EXPECT_EQ(take(line), expected) << row.label;
            }
            EXPECT_EQ(get_next_line(fd), nullptr) << row.label;
            EXPECT_EQ(get_next_line(fd), nullptr) << row.label << " (again)";
        });
    }
}

// Text in memory gives the lines a file of that content gives, and knows its end before it
// is asked for a line past it.
TEST(GetNextLineMemory, ReturnsTheLinesOfTheTextThenNull) {
    for (const lines_row &row : line_rows()) {
        const int fd = get_next_line_memory(row.input.data(), row.input.size());
        for (const std::string &expected : row.lines) {
            EXPECT_FALSE(get_next_line_ended(fd)) << row.label;
            char *line = get_next_line(fd);
            ASSERT_NE(line, nullptr) << row.label;
            EXPECT_EQ(take(line), expected) << row.label;
        }
        EXPECT_TRUE(get_next_line_ended(fd)) << row.label;
        EXPECT_EQ(get_next_line(fd), nullptr) << row.label;
        EXPECT_EQ(get_next_line_error(), 0) << row.label;
    }
}

TEST(GetNextLineMemory, NulBytesAreCopiedAsBytes) {
    const std::string text("a\0b\nc", 5);
    const int fd = get_next_line_memory(text.data(), text.size());
    EXPECT_EQ(take(get_next_line(fd), 4), std::string("a\0b\n", 4));
    EXPECT_EQ(take(get_next_line(fd)), "c");
    EXPECT_EQ(get_next_line(fd), nullptr);
}

TEST(GetNextLine, OneBytePerReadAndTheRestStaysUnread) {
    with_pipe("first\nsecond\n", [](int fd) {
        g_hook = read_hook{fd, 0, 0, 0};
        char *line = get_next_line(fd);
        const read_hook seen = g_hook;
        g_hook = read_hook{};
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(take(line), "first\n");
        EXPECT_EQ(seen.calls, 6);
        EXPECT_EQ(seen.larger_than_one, 0);
        // Whoever reads the descriptor next starts right after the newline.
        char next[7] = {};
        EXPECT_EQ(read(fd, next, sizeof next), 7);
        EXPECT_EQ(std::string(next, 7), "second\n");
    });
}

TEST(GetNextLine, DescriptorsOutsideTheRangeAreRefusedWithoutARead) {
    for (int fd : {1024, -1, -1024, 1 << 30}) {
        g_hook = read_hook{fd, 0, 0, 0};
        EXPECT_EQ(get_next_line(fd), nullptr) << fd;
        EXPECT_EQ(g_hook.calls, 0) << fd;
        g_hook = read_hook{};
    }
    // 1023 is inside the range: it is read (and here fails, not being open).
    ASSERT_EQ(fcntl(1023, F_GETFD), -1);
    g_hook = read_hook{1023, 0, 0, 0};
    EXPECT_EQ(get_next_line(1023), nullptr);
    EXPECT_EQ(g_hook.calls, 1);
    g_hook = read_hook{};
}

TEST(GetNextLine, NulBytesAreCopiedAsBytes) {
    const std::string input("a\0b\n\0\n", 6);
    with_pipe(input, [](int fd) {
        char *line = get_next_line(fd);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(strlen(line), 1U); // a length function sees the line end at the NUL
        EXPECT_EQ(take(line, 4), std::string("a\0b\n", 4));
        line = get_next_line(fd);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(take(line, 2), std::string("\0\n", 2));
        EXPECT_EQ(get_next_line(fd), nullptr);
    });
}

TEST(GetNextLine, AReadErrorLosesThePartialLineAndTheNextCallStartsAfresh) {
    with_pipe("abc\ndef\n", [](int fd) {
        g_hook = read_hook{fd, 0, 0, 3}; // "a" and "b" are read, then the read fails
        errno = 0;
        EXPECT_EQ(get_next_line(fd), nullptr);
        EXPECT_EQ(errno, EIO);
        g_hook = read_hook{};
        char *line = get_next_line(fd);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(take(line), "c\n");
        line = get_next_line(fd);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(take(line), "def\n");
    });
}

void on_alarm(int) {}

TEST(GetNextLine, AReadInterruptedByASignalEndsTheCallWithNull) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "par", 3), 3); // a partial line, then a read that blocks
    struct sigaction action = {}, previous = {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the blocked read must fail with EINTR
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    itimerval timer = {};
    timer.it_value.tv_usec = 50000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
    errno = 0;
    EXPECT_EQ(get_next_line(fds[0]), nullptr);
    EXPECT_EQ(errno, EINTR);
    sigaction(SIGALRM, &previous, nullptr);
    // The partial line is gone; what arrives later is a fresh line.
    ASSERT_EQ(write(fds[1], "new\n", 4), 4);
    close(fds[1]);
    char *line = get_next_line(fds[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "new\n");
    EXPECT_EQ(get_next_line(fds[0]), nullptr);
    close(fds[0]);
}

TEST(GetNextLine, ATenMegabyteLineIsReadWhole) {
    std::string big(10u << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 4099)
        big[i] = static_cast<char>('a' + i % 26);
    big[12345] = '\0';
    const std::string input = big + "\nnext\n";
    vxtest::with_input(input, [&] {
        g_hook = read_hook{0, 0, 0, 0};
        char *line = get_next_line(0);
        const read_hook seen = g_hook;
        g_hook = read_hook{};
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(take(line, big.size() + 1) == big + "\n");
        EXPECT_EQ(seen.calls, long(big.size() + 1));
        EXPECT_EQ(seen.larger_than_one, 0);
        line = get_next_line(0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(take(line), "next\n");
        EXPECT_EQ(get_next_line(0), nullptr);
    });
}

// A regular file read in blocks: lines of every length come out whole, and each sync puts
// the offset exactly after the last line returned, whatever size the reads have come to
// (they shrink while syncs throw bytes away and grow while blocks are used up).
TEST(GetNextLineBlocks, EverySyncLeavesTheOffsetJustAfterTheLastLine) {
    std::string path = "/tmp/vx_gnl_blocks_XXXXXX";
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    unlink(path.c_str());
    std::vector<std::string> lines;
    std::string content;
    unsigned seed = 2024;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Mostly short lines, some longer than the smallest and the largest read.
        const size_t len = (seed >> 16) % 10 == 0 ? (seed >> 8) % 70000 : (seed >> 8) % 40;
        std::string line(len, static_cast<char>('a' + i % 26));
        line += '\n';
        lines.push_back(line);
        content += line;
    }
    ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    get_next_line_blocks(fd);
    off_t consumed = 0;
    bool all_equal = true;
    bool all_at_offset = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        char *line = get_next_line(fd);
        all_equal = all_equal && line != nullptr && lines[i] == line;
        free(line);
        consumed += static_cast<off_t>(lines[i].size());
        // Runs of syncs (a script of programs) and runs without (a script of builtins).
        if ((i / 100) % 2 == 0 || i % 7 == 0) {
            get_next_line_sync();
            all_at_offset = all_at_offset && lseek(fd, 0, SEEK_CUR) == consumed;
        }
    }
    EXPECT_TRUE(all_equal);
    EXPECT_TRUE(all_at_offset);
    EXPECT_EQ(get_next_line(fd), nullptr);
    get_next_line_sync();
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(content.size()));
    get_next_line_blocks(-1);
    close(fd);
}

// A pipe is peeked: whatever the mix of lines and syncs, after each sync the pipe gives the
// very next line to another reader, and the lines read through the copy are the input's.
TEST(GetNextLinePeek, EverySyncLeavesThePipeJustAfterTheLastLine) {
    std::vector<std::string> lines;
    std::string content;
    unsigned seed = 77;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Mostly short lines, some longer than one copy of the pipe.
        const size_t len = (seed >> 16) % 10 == 0 ? (seed >> 8) % 70000 : (seed >> 8) % 40;
        lines.push_back(std::string(len, static_cast<char>('a' + i % 26)) + "\n");
        content += lines.back();
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) { // in pieces, so that copies meet a pipe that is not full
        close(fds[0]);
        for (size_t at = 0; at < content.size();) {
            const ssize_t n =
                write(fds[1], content.data() + at, std::min<size_t>(9000, content.size() - at));
            if (n <= 0)
                _exit(1);
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    ASSERT_TRUE(get_next_line_peek(fds[0]));
    bool all_equal = true;
    bool next_in_place = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        char *line = get_next_line(fds[0]);
        all_equal = all_equal && line != nullptr && lines[i] == line;
        free(line);
        if (i + 1 < lines.size() && ((i / 100) % 2 == 0 || i % 7 == 0)) {
            get_next_line_sync();
            if (i % 5 == 0) { // another reader takes the next line, a byte at a time
                std::string next;
                char c = 0;
                while (next.size() < lines[i + 1].size() && read(fds[0], &c, 1) == 1)
                    next += c;
                next_in_place = next_in_place && next == lines[i + 1];
                ++i;
            }
        }
    }
    EXPECT_TRUE(all_equal);
    EXPECT_TRUE(next_in_place);
    EXPECT_EQ(get_next_line(fds[0]), nullptr);
    EXPECT_EQ(get_next_line_error(), 0);
    get_next_line_sync();
    get_next_line_blocks(-1);
    close(fds[0]);
    int status = -1;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_EQ(status, 0);
}

// Lines of mixed lengths, some longer than one copy of the pipe, as the seed gives them.
std::string mixed_lines(unsigned seed, int count) {
    std::string content;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const size_t len = (seed >> 16) % 12 == 0 ? (seed >> 8) % 70000 : (seed >> 8) % 40;
        content += std::string(len, static_cast<char>('a' + i % 26)) + "\n";
    }
    return content;
}

// A child that writes content to fd in pieces of `piece` bytes, and the pid to wait for.
pid_t write_in_pieces(int fd, const std::string &content, size_t piece) {
    const pid_t writer = fork();
    if (writer == 0) {
        for (size_t at = 0; at < content.size();) {
            const ssize_t n = write(fd, content.data() + at, std::min(piece, content.size() - at));
            if (n <= 0)
                _exit(1);
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    return writer;
}

void expect_exited_well(pid_t pid) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(status, 0);
}

// Once the pipe has been given to another process (a sync), whatever the pieces the pipe is
// written in: as soon as a line is returned, the other reader gets the bytes right after it,
// with no sync in between.
TEST(GetNextLinePeek, ThePipeStandsJustAfterEachLineAsItIsReturned) {
    const std::string content = mixed_lines(91, 1500);
    for (const size_t piece : {size_t{3}, size_t{4099}, size_t{70000}}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t writer = write_in_pieces(fds[1], content, piece);
        ASSERT_GE(writer, 0);
        close(fds[1]);
        ASSERT_TRUE(get_next_line_peek(fds[0]));
        get_next_line_sync();
        std::string seen; // the lines returned and the other reader's bytes, in turn
        bool lines_whole = true;
        unsigned seed = 5;
        for (char *line; (line = get_next_line(fds[0])) != nullptr;) {
            const std::string text = line;
            free(line);
            lines_whole = lines_whole && text.find('\n') == text.size() - 1;
            seen += text;
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 3 == 0) { // up to 60 bytes, a byte at a time
                char c = 0;
                for (size_t k = (seed >> 8) % 61; k > 0 && read(fds[0], &c, 1) == 1; --k)
                    seen += c;
            }
        }
        EXPECT_EQ(get_next_line_error(), 0) << "pieces of " << piece;
        EXPECT_TRUE(lines_whole) << "pieces of " << piece;
        EXPECT_TRUE(seen == content) << "pieces of " << piece << ": " << seen.size() << " of "
                                     << content.size() << " bytes, not in their order";
        get_next_line_blocks(-1);
        close(fds[0]);
        expect_exited_well(writer);
    }
}

// Another reader takes bytes between the copy and the read of a line: the line returned is
// what the read gave, up to its newline, and nothing is returned twice or left out.
TEST(GetNextLinePeek, BytesTakenByAnotherReaderAfterTheCopyAreNeitherReturnedNorSkipped) {
    const std::string content = "echo one\nsecond line here\nx\nlast line\n";
    struct row {
        long steal_at; // which read of the pipe
        size_t bytes;
    };
    for (const row r : {row{1, 4}, row{1, 12}, row{2, 1}, row{2, 20}, row{3, 2}, row{4, 30}}) {
        with_pipe(content, [&](int fd) {
            ASSERT_TRUE(get_next_line_peek(fd));
            g_steal = steal_hook{};
            g_steal.fd = fd;
            g_steal.at = r.steal_at;
            g_steal.bytes = r.bytes;
            std::string joined;
            bool lines_whole = true;
            for (char *line; (line = get_next_line(fd)) != nullptr;) {
                const std::string text = line;
                free(line);
                const size_t newline = text.find('\n');
                lines_whole =
                    lines_whole &&
                    (newline == text.size() - 1 ||
                     (newline == std::string::npos &&
                      joined.size() + text.size() + g_steal.stolen.size() == content.size()));
                joined += text;
            }
            const steal_hook seen = g_steal;
            g_steal = steal_hook{};
            const std::string label =
                "read " + std::to_string(r.steal_at) + ", " + std::to_string(r.bytes) + " bytes";
            ASSERT_FALSE(seen.stolen.empty()) << label;
            EXPECT_EQ(seen.stolen, content.substr(seen.stolen_after, seen.stolen.size())) << label;
            EXPECT_EQ(joined, content.substr(0, seen.stolen_after) +
                                  content.substr(seen.stolen_after + seen.stolen.size()))
                << label;
            EXPECT_TRUE(lines_whole) << label;
            get_next_line_blocks(-1);
        });
    }
}

// A pipe whose reading end was left non-blocking by its giver, with a slow writer: the reader
// waits for input (peeked or a byte at a time) instead of failing, and nothing is taken past
// the line returned.
TEST(GetNextLine, APipeLeftNonBlockingIsWaitedFor) {
    for (const bool peek : {true, false}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(fds[0]);
            const char *const pieces[] = {"one\n", "tw", "o\nthree\nrest", " unread\n"};
            for (const char *p : pieces) {
                usleep(30000); // the reader finds the pipe empty, whatever the machine's speed
                if (write(fds[1], p, strlen(p)) != static_cast<ssize_t>(strlen(p)))
                    _exit(1);
            }
            _exit(0);
        }
        close(fds[1]);
        if (peek) {
            ASSERT_TRUE(get_next_line_peek(fds[0]));
        }
        const std::string label = peek ? "peeked" : "a byte at a time";
        for (const char *expected : {"one\n", "two\n", "three\n"}) {
            char *line = get_next_line(fds[0]);
            ASSERT_NE(line, nullptr) << label << ", error " << get_next_line_error();
            EXPECT_EQ(take(line), expected) << label;
        }
        get_next_line_blocks(-1);
        std::string rest;
        char c = 0;
        for (;;) {
            const ssize_t n = read(fds[0], &c, 1);
            if (n == 1) {
                rest += c;
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p = {fds[0], POLLIN, 0};
                (void)poll(&p, 1, -1);
            } else {
                break;
            }
        }
        EXPECT_EQ(rest, "rest unread\n") << label;
        close(fds[0]);
        expect_exited_well(writer);
    }
}

// What cannot be peeked is refused, and read as before.
TEST(GetNextLinePeek, ARegularFileOrASocketIsRefused) {
    char path[] = "/tmp/vx_gnl_peek_XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    unlink(path);
    EXPECT_FALSE(get_next_line_peek(file));
    close(file);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[1], "a\nb\n", 4), 4);
    EXPECT_FALSE(get_next_line_peek(pair[0]));
    EXPECT_EQ(take(get_next_line(pair[0])), "a\n");
    char rest[4] = {};
    EXPECT_EQ(read(pair[0], rest, sizeof rest), 2); // one byte per read: nothing taken ahead
    close(pair[0]);
    close(pair[1]);
}

} // namespace
