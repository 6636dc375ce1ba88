// The line reader: one line per call, reading no byte past the line's newline.
#include "get_next_line.h"

#include "libvx.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr int k_max_fd = 1023;
constexpr int k_memory_fd = k_max_fd + 1;

int g_last_error = 0;
// The bytes of the last line returned, NUL bytes included.
size_t g_last_length = 0;
bool (*g_stop_on_interrupt)(void) = nullptr;

bool interrupted_read_stops(void) {
    return g_stop_on_interrupt == nullptr || g_stop_on_interrupt();
}

constexpr size_t k_first_capacity = 64;
static_assert(k_line_max % k_first_capacity == 0 &&
              (k_line_max / k_first_capacity & (k_line_max / k_first_capacity - 1)) == 0);

// Makes room for `needed` bytes, doubling, so that a long line costs linear time in all.
// False with errno EOVERFLOW past the longest line, ENOMEM without the memory.
bool line_reserve(char **line, size_t *capacity, size_t needed) {
    if (needed <= *capacity)
        return true;
    if (needed > k_line_max) {
        errno = EOVERFLOW;
        return false;
    }
    size_t grown = *capacity == 0 ? k_first_capacity : *capacity;
    while (grown < needed)
        grown *= 2; // at most k_line_max, a power of two as the first capacity is
    auto *block = static_cast<char *>(realloc(*line, grown));
    if (block == nullptr) {
        errno = ENOMEM;
        return false;
    }
    *line = block;
    *capacity = grown;
    return true;
}

// The read-ahead of the one descriptor read in blocks. Each sync puts back what was read
// ahead and it is read again later, so the size of a read follows the input: halved when a
// sync threw bytes away (a script whose lines start programs), doubled when a block was used
// up (a script of builtins), between these bounds.
//
// A pipe cannot be put back, so it is peeked instead: tee copies what the pipe holds into a
// private pipe without taking it, and the copy is read as the block. Each line found there is
// then taken from the pipe with one read of its length, before it is returned: the pipe stands
// just after it, whoever else reads it. While the shell has given the pipe to no other process,
// one copy serves line after line; from the first sync on (a program may be reading, now or
// later), each line is found in a fresh copy. If another reader took bytes since the copy, the
// read gives other bytes than the copy showed: those are the ones used (never a byte twice,
// none skipped), and the copy is thrown away.
constexpr size_t k_block = 65536;
constexpr size_t k_smallest_read = 512;
struct s_block {
    int fd; // -1: none
    size_t start;
    size_t end;
    size_t read_size;
    int copy[2]; // the private pipe of a peeked fd: -1 when fd is read directly
    // Of a peeked fd: the block holds bytes already taken from the pipe (a read gave more than
    // the line the copy showed), not a copy.
    bool taken;
    bool shared; // a sync gave the pipe to other readers: a copy serves one line
    char data[k_block];
};
s_block g_block = {-1, 0, 0, k_block, {-1, -1}, false, false, {}};

bool peeking(void) {
    return g_block.copy[0] >= 0;
}

// A descriptor its giver left non-blocking has no input yet: waits for some, as a blocking
// read would. False, with errno set, when the wait fails (EINTR: a signal came).
bool await_input(int fd) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, -1) >= 0;
}

// A fresh copy of what the peeked pipe holds, as the block; 0 at the end of input, -1 on a
// failure (errno set). Waits, as a read would, while the pipe is empty and its writer is
// still there.
ssize_t peek_block(void) {
    if (g_block.end == g_block.read_size && g_block.read_size < k_block)
        g_block.read_size *= 2;
    g_block.start = 0;
    g_block.end = 0;
    g_block.taken = false;
    ssize_t copied;
    do
        copied = tee(g_block.fd, g_block.copy[1], g_block.read_size, 0);
    while (copied < 0 && errno == EAGAIN && await_input(g_block.fd));
    if (copied <= 0)
        return copied;
    size_t have = 0;
    while (have < static_cast<size_t>(copied)) {
        const ssize_t got =
            read(g_block.copy[0], g_block.data + have, static_cast<size_t>(copied) - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        have += static_cast<size_t>(got);
    }
    g_block.end = have;
    return copied;
}

// Takes the next n bytes the copy shows from the pipe, to `to`: the bytes really taken are
// left there, and their number returned (0: none, the end of input; -1: a failure, errno set,
// nothing taken). When they are not the copy's, the copy is thrown away; so it is when another
// reader emptied the pipe since the copy (EAGAIN from a pipe left non-blocking): a fresh copy
// then waits for what comes next.
ssize_t take_from_pipe(char *to, size_t n) {
    const ssize_t got = read(g_block.fd, to, n);
    if (got < 0 && errno == EAGAIN)
        g_block.start = g_block.end = 0;
    if (got < 0)
        return got;
    if (static_cast<size_t>(got) == n && memcmp(to, g_block.data + g_block.start, n) == 0)
        g_block.start += n;
    else
        g_block.start = g_block.end = 0;
    return got;
}

// Grows the line to hold n more bytes (false with errno set, as line_reserve); the first piece of a
// line that is whole in it is a block of its very size, the usual case.
bool line_room(char **line, size_t *capacity, size_t len, size_t n, bool whole) {
    if (*line != nullptr || !whole)
        return line_reserve(line, capacity, len + n + 1);
    *line = static_cast<char *>(malloc(n + 1));
    *capacity = n + 1;
    if (*line == nullptr)
        errno = ENOMEM;
    return *line != nullptr;
}

// The bytes of the block through its next newline (all of them when it has none); *ended when
// a newline ends them.
size_t next_chunk(bool *ended) {
    const char *from = g_block.data + g_block.start;
    const size_t avail = g_block.end - g_block.start;
    const char *newline = static_cast<const char *>(memchr(from, '\n', avail));
    *ended = newline != nullptr;
    return *ended ? static_cast<size_t>(newline - from) + 1 : avail;
}

// The next chunk bytes of the block go onto the line (which has room for them): the line is
// len bytes long after them, and terminated.
void take_chunk(char *line, size_t *len, size_t chunk) {
    vx_memcpy(line + *len, g_block.data + g_block.start, chunk);
    *len += chunk;
    line[*len] = '\0';
    g_block.start += chunk;
    g_last_length = *len;
}

// A read that failed: its cause is kept for get_next_line_error, the line so far freed.
char *read_failed(char *line) {
    g_last_error = errno;
    free(line);
    return nullptr;
}

// A line of a peeked pipe: each piece the copy shows is taken from the pipe into the line, so
// that nothing past the newline is taken; what a piece really gave is what the line holds.
char *peek_read_line(void) {
    if (g_block.shared && !g_block.taken && g_block.start < g_block.end) {
        // Most of a copy thrown away: the next one is smaller.
        if (g_block.start * 4 < g_block.end && g_block.read_size > k_smallest_read)
            g_block.read_size /= 2;
        g_block.start = g_block.end = 0;
    }
    char *line = nullptr;
    size_t len = 0;
    size_t capacity = 0;
    for (;;) {
        if (g_block.start == g_block.end) {
            const ssize_t got = peek_block();
            if (got < 0 && errno == EINTR && !interrupted_read_stops())
                continue;
            if (got < 0)
                return read_failed(line);
            if (got == 0) {
                g_last_length = len;
                return line; // the last line without its newline, or null at the end
            }
        }
        bool ended = false;
        const size_t chunk = next_chunk(&ended);
        if (!line_room(&line, &capacity, len, chunk, ended))
            return read_failed(line); // the bytes not taken stay for the next call
        if (g_block.taken) {          // the shell's already: no read
            take_chunk(line, &len, chunk);
            if (ended)
                return line;
            continue;
        }
        const ssize_t got = take_from_pipe(line + len, chunk);
        if (got < 0 && (errno == EAGAIN || (errno == EINTR && !interrupted_read_stops())))
            continue;
        if (got < 0)
            return read_failed(line);
        if (got == 0) { // another reader took the rest, and the writer is gone
            if (len > 0)
                return line;
            free(line);
            return nullptr;
        }
        const size_t n = static_cast<size_t>(got);
        // Other bytes than the copy's end the line where their own newline is; those past it
        // are the shell's from now on, the next line's start.
        const char *end = static_cast<const char *>(memchr(line + len, '\n', n));
        const size_t used = end != nullptr ? static_cast<size_t>(end - (line + len)) + 1 : n;
        if (used < n) {
            vx_memcpy(g_block.data, line + len + used, n - used);
            g_block.start = 0;
            g_block.end = n - used;
            g_block.taken = true;
        }
        len += used;
        line[len] = '\0';
        g_last_length = len;
        if (end != nullptr)
            return line;
    }
}

// A line from the block buffer: the bytes through the next newline, refilling as needed.
char *block_read_line(void) {
    if (peeking())
        return peek_read_line();
    char *line = nullptr;
    size_t len = 0;
    size_t capacity = 0;
    for (;;) {
        if (g_block.start == g_block.end) {
            if (g_block.end == g_block.read_size && g_block.read_size < k_block)
                g_block.read_size *= 2;
            const ssize_t got = read(g_block.fd, g_block.data, g_block.read_size);
            if (got < 0 && errno == EINTR && !interrupted_read_stops())
                continue;
            if (got < 0)
                return read_failed(line);
            if (got == 0) {
                g_last_length = len;
                return line; // the last line without its newline, or null at the end
            }
            g_block.start = 0;
            g_block.end = static_cast<size_t>(got);
        }
        bool ended = false;
        const size_t chunk = next_chunk(&ended);
        if (!line_room(&line, &capacity, len, chunk, ended))
            return read_failed(line); // the bytes not taken stay for the next call
        take_chunk(line, &len, chunk);
        if (ended)
            return line;
    }
}

// The text served from memory, from next on.
struct s_memory {
    const char *next;
    const char *end;
};
s_memory g_memory = {nullptr, nullptr};

// A line of the memory text: a failed allocation takes nothing, as with a file.
char *memory_read_line(void) {
    if (g_memory.next == g_memory.end)
        return nullptr;
    const size_t avail = static_cast<size_t>(g_memory.end - g_memory.next);
    const char *newline = static_cast<const char *>(memchr(g_memory.next, '\n', avail));
    const size_t len =
        newline != nullptr ? static_cast<size_t>(newline - g_memory.next) + 1 : avail;
    auto *line = static_cast<char *>(malloc(len + 1));
    if (line == nullptr) {
        g_last_error = ENOMEM;
        return nullptr;
    }
    vx_memcpy(line, g_memory.next, len);
    line[len] = '\0';
    g_memory.next += len;
    g_last_length = len;
    return line;
}

// One byte per read, straight into the line: whatever follows the line stays unread for
// the next reader. Room for the byte is made before it is read, so a failed allocation
// consumes nothing: the next call, or the next program, reads on from that very byte.
char *vx_read_line(int fd, char **line) {
    size_t len = 0;
    size_t capacity = 0;
    for (;;) {
        if (!line_reserve(line, &capacity, len + 2))
            return *line = read_failed(*line);
        const ssize_t got = read(fd, *line + len, 1);
        if (got == -1 && errno == EAGAIN && await_input(fd))
            continue;
        if (got == -1 && errno == EINTR && !interrupted_read_stops())
            continue; // the read, or the wait for input, was interrupted
        if (got == -1)
            return *line = read_failed(*line);
        if (got == 0) {
            if (len == 0) { // nothing before the end: no line
                free(*line);
                *line = nullptr;
            }
            return *line;
        }
        const bool newline = (*line)[len] == '\n';
        (*line)[++len] = '\0';
        g_last_length = len;
        if (newline)
            return *line;
    }
}
} // namespace

char *get_next_line(int fd) {
    g_last_error = 0;
    if (fd == k_memory_fd)
        return memory_read_line();
    if (static_cast<unsigned int>(fd) > k_max_fd) {
        g_last_error = EBADF;
        return nullptr;
    }
    if (fd == g_block.fd)
        return block_read_line();
    char *line = nullptr;
    return vx_read_line(fd, &line);
}

int get_next_line_error(void) {
    return g_last_error;
}

size_t get_next_line_length(void) {
    return g_last_length;
}

int get_next_line_memory(const char *text, size_t len) {
    g_memory = {text, text + len};
    return k_memory_fd;
}

void get_next_line_blocks(int fd) {
    get_next_line_sync();
    for (int &end : g_block.copy) {
        if (end >= 0)
            close(end);
        end = -1;
    }
    g_block.start = 0;
    g_block.end = 0;
    g_block.taken = false;
    g_block.shared = false;
    g_block.fd = fd;
}

bool get_next_line_peek(int fd) {
    get_next_line_blocks(-1);
    if (static_cast<unsigned int>(fd) > k_max_fd)
        return false;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    // Kept at 10 or above, with the shell's other private descriptors.
    int copy[2] = {fcntl(ends[0], F_DUPFD_CLOEXEC, 10), fcntl(ends[1], F_DUPFD_CLOEXEC, 10)};
    close(ends[0]);
    close(ends[1]);
    // Whether the kernel copies from fd at all: without waiting (EAGAIN: an empty pipe) and
    // without keeping the byte a full one gives.
    bool usable = copy[0] >= 0 && copy[1] >= 0;
    if (usable) {
        const ssize_t probe = tee(fd, copy[1], 1, SPLICE_F_NONBLOCK);
        char byte;
        usable = probe >= 0 || errno == EAGAIN;
        if (probe == 1)
            usable = read(copy[0], &byte, 1) == 1;
    }
    if (!usable) {
        for (int end : copy)
            if (end >= 0)
                close(end);
        return false;
    }
    g_block.fd = fd;
    g_block.read_size = k_block;
    g_block.copy[0] = copy[0];
    g_block.copy[1] = copy[1];
    return true;
}

void get_next_line_sync(void) {
    if (peeking() && !g_block.shared)
        g_block.shared = true;
    // Nothing read ahead: nothing is written either, so that a forked child that syncs takes
    // no copy of the page.
    if (g_block.start == 0 && g_block.end == 0)
        return;
    // A peeked pipe has given up its lines already: the copy of what follows is thrown away,
    // as another reader may take it now. Bytes taken past the last line (another reader took
    // some between a copy and a read) are the shell's, and stay for its next line.
    if (peeking() && g_block.taken)
        return;
    if (g_block.fd >= 0 && g_block.end > g_block.start) {
        if (!peeking())
            (void)lseek(g_block.fd, -static_cast<off_t>(g_block.end - g_block.start), SEEK_CUR);
        if (g_block.read_size > k_smallest_read)
            g_block.read_size /= 2;
    }
    g_block.start = 0;
    g_block.end = 0;
}

bool get_next_line_ended(int fd) {
    if (fd == k_memory_fd)
        return g_memory.next == g_memory.end;
    if (fd < 0 || fd != g_block.fd || peeking())
        return false;
    if (g_block.start < g_block.end)
        return false;
    ssize_t got;
    do
        got = read(fd, g_block.data, g_block.read_size);
    while (got < 0 && errno == EINTR);
    g_block.start = 0;
    g_block.end = got > 0 ? static_cast<size_t>(got) : 0;
    return got == 0;
}

void get_next_line_on_interrupt(bool (*stop)(void)) {
    g_stop_on_interrupt = stop;
}
